// SPDX-License-Identifier: MIT
#include <cstdio>

#include "board_match.h"
#include "commands.h"
#include "exit_status.h"
#include "report_text.h"
#include "set_report.h"
#include "value_parsing.h"

namespace ctl {

std::string System::SerialOf(const std::string& path) const {
    return describe ? describe(path).serial : std::string();
}

void WarnOfSharedSerial(const CommonOptions& common, System& system, Console& console) {
    const std::vector<board::HidDeviceInfo> found = board::SharingSerial(
        BoardMatch::Of(common), system.backend->Enumerate(),
        [&system](const std::string& path) { return system.SerialOf(path); },
        board::SerialSharers::Boards);
    if (found.empty()) return;
    std::string paths;
    for (const auto& info : found) paths += (paths.empty() ? "" : ", ") + info.path;
    console.Warning(std::to_string(found.size()) + " boards have the serial " + common.serial +
                    " (" + paths + "): taking the first that opens");
}

std::string WhyNoBoardAtDevice(const CommonOptions& common, System& system) {
    if (common.device.empty()) return {};
    const BoardMatch match = BoardMatch::Of(common);
    for (const board::HidDeviceInfo& info : system.backend->Enumerate()) {
        if (!match.AtDevice(info)) continue;
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", info.vendor_id, info.product_id);
        const board::HidDeviceStrings strings =
            system.describe ? system.describe(info.path) : board::HidDeviceStrings{};
        if (info.vendor_id != common.vendor_id || info.product_id != common.product_id) {
            std::string device = ids;
            if (!strings.product.empty()) device += " \"" + strings.product + "\"";
            return "it is the node of another device, " + device;
        }
        return "the board there has " +
               (strings.serial.empty() ? std::string("no serial") : "the serial " + strings.serial);
    }
    const PathFacts facts = system.path_facts ? system.path_facts(common.device) : PathFacts{};
    switch (facts.kind) {
        case PathFacts::Kind::Missing:
            return "there is no such file";
        case PathFacts::Kind::Directory:
            return "it is a directory, not a hidraw node";
        case PathFacts::Kind::OtherFile:
            return "it is " + (facts.what.empty() ? std::string() : facts.what + ", ") +
                   "not a hidraw node";
        case PathFacts::Kind::HidrawNode:
        case PathFacts::Kind::Unknown:
            break;
    }
    return {};
}

int RunCommand(const Options& options, System& system, board::PollEventLoop& loop,
               Console& console) {
    switch (options.command) {
        case Command::List:
            return RunList(options, system, loop, console);
        case Command::Watch:
            return RunWatch(options, system, loop, console);
        case Command::Set:
        case Command::Raw:
            break;
    }
    std::vector<std::uint8_t> report = options.bytes;
    if (options.command == Command::Set) {
        const board::ControlReport built = BuildSetReport(options.settings);
        report.assign(built.bytes().begin(), built.bytes().end());
    }
    if (options.dry_run) {
        console.Line(ReportText(report, options.json));
        return kDone;
    }
    return RunWrite(report, options, system, loop, console);
}

}  // namespace ctl
