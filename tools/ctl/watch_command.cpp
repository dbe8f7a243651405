// SPDX-License-Identifier: MIT
// `watch`: the claimed board's input reports, one line each, through unplug and replug.
// It never writes, so it can run beside the panel.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "board_texts.h"
#include "command_claim.h"
#include "commands.h"
#include "endpoint/panel_client.h"
#include "exit_status.h"
#include "watch_lines.h"

namespace ctl {
namespace {

/// Why --timeout ended a watch whose --until or --count was not met.
std::string TimedOutMessage(const Options& options, long reports) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g",
                  static_cast<double>(options.timeout->count()) / 1000);
    const std::string within = std::string(" within ") + seconds + " s";
    if (options.until) {
        const bool pressed = *options.until == board::SwitchState::Pressed;
        return std::string("SW5 was not ") + (pressed ? "pressed" : "released") + within + " (" +
               std::to_string(reports) + " reports)";
    }
    return std::to_string(reports) + " of " + std::to_string(*options.count) + " reports" + within;
}

}  // namespace

int RunWatch(const Options& options, System& system, board::PollEventLoop& loop, Console& console) {
    const CommonOptions& common = options.common;
    WarnOfSharedSerial(common, system, console);
    const bool waiting = common.wait.count() > 0;
    std::optional<int> status;
    std::optional<Refusal> refusal;  // of the first claim, while waiting for access
    bool ever_opened = false;
    bool attached = false;  // "attached" printed, "detached" not yet
    long reports = 0;
    std::unique_ptr<board::Subscription> deadline;
    // The panel that drives the board, while the reports come through it.
    std::unique_ptr<endpoint::PanelClient> panel;
    std::unique_ptr<board::Subscription> panel_readable;

    auto if_interrupted = [&](int exit_status) {
        if (system.status_if_interrupted) *system.status_if_interrupted = exit_status;
    };
    if_interrupted(kNoBoard);
    bool said_waiting = false;
    auto finish = [&](int exit_status, const std::string& message) {
        if (status) return;
        status = exit_status;
        if_interrupted(exit_status);
        if (!message.empty()) console.Failure(exit_status, message);
        loop.Quit();
    };

    auto take_report = [&](const std::vector<std::uint8_t>& report) {
        if (status || report.empty()) return;
        console.Line(ReportLine(WallClock::now(), report, options.json));
        ++reports;
        const auto state = board::DecodeSwitchReport(report.data() + 1, report.size() - 1);
        if ((options.count && reports >= *options.count) ||
            (options.until && state == options.until)) {
            finish(kDone, {});
        }
    };
    // Reads what the panel passed on; when the panel goes, the board's own reports follow.
    auto read_panel = [&] {
        while (panel != nullptr) {
            const auto report = panel->NextInput(std::chrono::milliseconds(0));
            if (report) {
                take_report(*report);
                continue;
            }
            if (!panel->Gone()) return;
            panel_readable.reset();
            panel.reset();
            if (status || !attached) return;
            console.Line(EventLine(WallClock::now(), "detached", options.json));
            console.Line(EventLine(WallClock::now(), "attached", options.json));
        }
    };
    auto watch_through_panel = [&](const std::string& path) {
        if (options.direct) return;
        auto driving = endpoint::PanelClient::Connect(path);
        if (driving == nullptr || !driving->Watch().ok) return;
        panel_readable = loop.WatchReadable(driving->Descriptor(), read_panel);
        // Where the loop cannot wait on the connection (Windows), the board's own reports are
        // read.
        if (panel_readable == nullptr) return;
        console.Info("reading the board's reports through the panel of process " +
                     std::to_string(driving->Pid()));
        panel = std::move(driving);
    };

    board::BoardClaim::Handlers handlers;
    handlers.opened = [&](board::HidDevice& board) {
        if (status) return;
        ever_opened = true;
        if_interrupted(kDone);
        attached = true;
        refusal.reset();
        deadline.reset();  // --wait is for the first board only
        console.Line(EventLine(WallClock::now(), "attached", options.json));
        watch_through_panel(board.Path());
    };
    handlers.refused = [&](board::HidDevice& board) {
        const Refusal now = RefusalOf(common, board.AccessState(), board.AccessError(),
                                      board.Path(), system.access_advice);
        if (ever_opened) {
            console.Warning(now.message + "; watching on");
            return;
        }
        refusal = now;
        if (!waiting) {
            finish(now.status, now.message);
        } else if (!said_waiting) {
            console.Waiting(now.message + "; waiting");
            said_waiting = true;
        }
    };
    handlers.gone = [&] {
        refusal.reset();  // a wait that runs out now found no board, as with set
        panel_readable.reset();
        panel.reset();
        if (status || !attached) return;
        attached = false;
        console.Line(EventLine(WallClock::now(), "detached", options.json));
    };
    handlers.none = [&] {
        if (ever_opened) return;
        if (!waiting) {
            finish(kNoBoard, NoBoardMessage(common, WhyNoBoardAtDevice(common, system)));
        } else if (!said_waiting) {
            console.Waiting("waiting for a " + BoardName(common));
            said_waiting = true;
        }
    };
    auto on_report = [&](board::HidDevice& /*board*/, std::uint8_t report_id,
                         const std::uint8_t* data, std::size_t size) {
        // The panel passes the same reports on.
        if (panel != nullptr) return;
        std::vector<std::uint8_t> report(size + 1);
        report[0] = report_id;
        std::copy(data, data + size, report.begin() + 1);
        take_report(report);
    };

    CommandClaim claim(common, system, loop, std::move(handlers), std::move(on_report));
    claim.SetOnReadStatusChange([&](board::HidDevice& board) {
        if (status || &board != claim.Claimed() || board.ReaderError() == 0) return;
        console.Warning("reading from " + board.Path() + " failed (" + board.ReaderErrorText() +
                        "); watching on");
    });
    if (waiting) {
        deadline = loop.Every(common.wait, [&] {
            const Refusal end = WaitRunOut(common, refusal, WhyNoBoardAtDevice(common, system));
            finish(end.status, end.message);
        });
    }
    // --timeout bounds the whole watch, the wait for the first board included.
    std::unique_ptr<board::Subscription> time_up;
    if (options.timeout) {
        time_up = loop.Every(*options.timeout, [&] {
            if (!ever_opened) {
                const std::string why = WhyNoBoardAtDevice(common, system);
                finish(refusal ? refusal->status : kNoBoard,
                       refusal ? refusal->message : NoBoardMessage(common, why, *options.timeout));
            } else if (options.count || options.until) {
                finish(kTimedOut, TimedOutMessage(options, reports));
            } else {
                finish(kDone, {});
            }
        });
    }
    loop.Run();
    // Quit from outside (an interrupt) ends a watch that was going well.
    return status.value_or(ever_opened ? kDone : kNoBoard);
}

}  // namespace ctl
