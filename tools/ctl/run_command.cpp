// SPDX-License-Identifier: MIT
#include "commands.h"
#include "exit_status.h"
#include "matching_backend.h"
#include "set_report.h"
#include "value_parsing.h"

namespace ctl {

std::string System::SerialOf(const std::string& path) const {
    return describe ? describe(path).serial : std::string();
}

void WarnOfSharedSerial(const CommonOptions& common, System& system, Console& console) {
    if (common.serial.empty()) return;
    MatchingBackend boards(system.backend, BoardMatch::Of(common),
                           [&system](const std::string& path) { return system.SerialOf(path); });
    const std::vector<board::HidDeviceInfo> found = boards.Enumerate();
    if (found.size() < 2) return;
    std::string paths;
    for (const auto& info : found) paths += (paths.empty() ? "" : ", ") + info.path;
    console.Error(std::to_string(found.size()) + " boards have the serial " + common.serial + " (" +
                  paths + "): taking the first that opens");
}

int RunCommand(const Options& options, System& system, PollEventLoop& loop, Console& console) {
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
        console.Line(HexText(report.data(), report.size()));
        return kDone;
    }
    return RunWrite(report, options.common, system, loop, console);
}

}  // namespace ctl
