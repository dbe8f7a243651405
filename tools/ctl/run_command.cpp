// SPDX-License-Identifier: MIT
#include "commands.h"
#include "exit_status.h"
#include "set_report.h"
#include "value_parsing.h"

namespace ctl {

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
