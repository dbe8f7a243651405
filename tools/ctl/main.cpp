// SPDX-License-Identifier: MIT
// rgb-led-ctl: the RGB LED demo board from scripts and test rigs.
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <optional>

#include "board/poll_event_loop.h"
#include "board/system_factory.h"
#include "command_line.h"
#include "commands.h"
#include "device_path_facts.h"
#include "exit_status.h"
#include "line_ends.h"
#include "quit_signals.h"

int main(int argc, char** argv) {
    using namespace ctl;
    UseLfLineEnds();
    const ParsedCommandLine parsed =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    std::cout << parsed.out << std::flush;
    std::cerr << parsed.err << std::flush;
    if (!parsed.options) return parsed.exit_status;
    const Options& options = *parsed.options;
    Console console(std::cout, std::cerr, options.common.verbosity, ::isatty(STDERR_FILENO) == 1,
                    options.json);

    try {
        board::PollEventLoop loop;
        // Before the board link starts its threads, so that they inherit the blocked signals.
        std::atomic<int> status_if_interrupted{kNoBoard};
        std::optional<QuitSignals> quit_signals;
        if (options.command == Command::Watch) {
            quit_signals.emplace([&loop] { loop.Quit(); }, status_if_interrupted);
        }
        const std::shared_ptr<board::HidBackend> backend = board::MakeSystemBackend();
        const std::unique_ptr<board::DeviceWatcher> watcher = board::MakeSystemWatcher(*backend);
        System system{backend,
                      *watcher,
                      board::ReadSystemDeviceStrings,
                      BackendAccessAdvice(*backend),
                      &status_if_interrupted,
                      SystemPathFacts};
        return RunCommand(options, system, loop, console);
    } catch (const std::exception& error) {
        console.Failure(kFailed, error.what());
        return kFailed;
    }
}
