// SPDX-License-Identifier: MIT
// `set` and `raw`: claim the first matching board that opens, as the panel does, and write one
// report.
#include <algorithm>
#include <optional>

#include "board/drive_mark.h"
#include "board_texts.h"
#include "command_claim.h"
#include "commands.h"
#include "endpoint/panel_client.h"
#include "exit_status.h"
#include "report_text.h"
#include "report_write.h"
#include "value_parsing.h"

namespace ctl {

int RunWrite(const std::vector<std::uint8_t>& report, const Options& options, System& system,
             board::PollEventLoop& loop, Console& console) {
    const CommonOptions& common = options.common;
    WarnOfSharedSerial(common, system, console);
    const bool waiting = common.wait.count() > 0;
    std::optional<int> status;
    std::optional<Refusal> refusal;  // of the board claimed now, while waiting for access
    bool said_waiting = false;
    auto finish = [&](int exit_status, const std::string& message) {
        if (status) return;
        status = exit_status;
        if (!message.empty()) console.Failure(exit_status, message);
        loop.Quit();
    };

    board::BoardClaim::Handlers handlers;
    handlers.opened = [&](board::HidDevice& board) {
        if (status) return;
        if (!options.direct) {
            if (const auto panel = endpoint::PanelClient::Connect(board.Path())) {
                const std::string who = "the panel of process " + std::to_string(panel->Pid());
                if (options.fail_if_driven) {
                    finish(kDriven, "the board at " + board.Path() + " is driven by " + who +
                                        ": nothing written (--fail-if-driven)");
                    return;
                }
                board::ControlReport::Bytes bytes{};
                std::copy_n(report.begin(), std::min(report.size(), bytes.size()), bytes.begin());
                const endpoint::PanelClient::Answer answer = panel->Write(bytes);
                if (!answer.ok) {
                    finish(kFailed,
                           who + " did not write the report (" + answer.code + "): " + answer.text);
                    return;
                }
                console.Info("wrote " + HexText(report.data(), report.size()) + " through " + who);
                if (options.json) console.Line(ReportText(report, true, board.Path()));
                finish(kDone, {});
                return;
            }
        }
        // A panel, or another rgb-led-ctl, driving the same board is told of; a script asked
        // for this write, so it goes ahead all the same.
        if (const board::DriveMark mark(board.Path()); mark.DrivenByOthers()) {
            console.Warning("the board at " + board.Path() +
                            " is driven by another program too; writing all the same");
        }
        const WriteOutcome outcome = WriteReport(board, report.data(), report.size());
        if (!outcome.ok) {
            finish(kFailed, "cannot write to the " + BoardName(common) + ": " + outcome.error);
            return;
        }
        console.Info("wrote " + HexText(report.data(), report.size()));
        if (options.json) console.Line(ReportText(report, true, board.Path()));
        finish(kDone, {});
    };
    handlers.refused = [&](board::HidDevice& board) {
        refusal = RefusalOf(common, board.AccessState(), board.AccessError(), board.Path(),
                            system.access_advice);
        if (!waiting) {
            finish(refusal->status, refusal->message);
            return;
        }
        if (!said_waiting) console.Waiting(refusal->message + "; waiting");
        said_waiting = true;
    };
    handlers.gone = [&] { refusal.reset(); };
    handlers.none = [&] {
        if (!waiting) {
            finish(kNoBoard, NoBoardMessage(common, WhyNoBoardAtDevice(common, system)));
            return;
        }
        if (!said_waiting) console.Waiting("waiting for a " + BoardName(common));
        said_waiting = true;
    };

    const CommandClaim claim(common, system, loop, std::move(handlers));
    std::unique_ptr<board::Subscription> deadline;
    if (waiting) {
        deadline = loop.Every(common.wait, [&] {
            const Refusal end = WaitRunOut(common, refusal, WhyNoBoardAtDevice(common, system));
            finish(end.status, end.message);
        });
    }
    loop.Run();
    return status.value_or(kNoBoard);
}

}  // namespace ctl
