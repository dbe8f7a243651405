// SPDX-License-Identifier: MIT
// rgb-led-ctl set -> report at the board, through the panel that drives the board against
// straight to the board (--direct): medians of 20, in one run, on the in-memory board. The
// command runs on a thread of its own, as the other process would; the panel is the real
// window on this thread's event loop. The clock stops when the board has the report.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <future>
#include <sstream>
#include <thread>

#include "bench/bench_support.h"
#include "bench/claimed_window.h"
#include "board/poll_event_loop.h"
#include "tools/ctl/commands.h"

namespace {

constexpr int kRuns = 20;

/// Milliseconds from the start of `rgb-led-ctl @p args` to the board's having the report.
double SetToBoardMs(bench::ClaimedWindow& panel, const std::vector<std::string>& args) {
    const std::uint64_t before = panel.backend.Writes();
    const std::int64_t t0 = bench::MonotonicNs();
    auto command = std::async(std::launch::async, [&panel, args] {
        const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(args);
        std::ostringstream out;
        std::ostringstream err;
        board::PollEventLoop loop;
        ctl::Console console(out, err, ctl::Verbosity::Quiet);
        ctl::System system{panel.shared_backend, panel.watcher,
                           [](const std::string&) { return board::HidDeviceStrings{}; }};
        return ctl::RunCommand(*parsed.options, system, loop, console);
    });
    std::int64_t t1 = 0;
    while (t1 == 0 || command.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (t1 == 0 && panel.backend.Writes() > before) t1 = bench::MonotonicNs();
    }
    if (command.get() != 0) {
        std::fprintf(stderr, "rgb-led-ctl %s failed\n", args.front().c_str());
        std::exit(1);
    }
    return static_cast<double>(t1 - t0) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    bench::DefaultToOffscreen();
    // The panel's endpoint in a directory of this run's own.
    const QTemporaryDir runtime_dir;
    qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    bench::ClaimedWindow panel;
    panel.window->ServePanelEndpoint();

    std::vector<double> through;
    std::vector<double> direct;
    for (int i = 0; i < kRuns; ++i) {
        const std::string red = std::to_string(i + 1);
        // Interleaved, so that both see the same machine.
        through.push_back(SetToBoardMs(panel, {"set", "--red", red}));
        direct.push_back(SetToBoardMs(panel, {"set", "--direct", "--red", red}));
    }
    const double through_ms = bench::Median(through);
    const double direct_ms = bench::Median(direct);
    std::printf("set -> board, median of %d: through the panel %.3f ms, direct %.3f ms (%.2fx)\n",
                kRuns, through_ms, direct_ms, through_ms / direct_ms);
    char what[160];
    std::snprintf(what, sizeof what, "%.3f ms through the panel, %.3f ms direct (<= 1.5x + 2 ms)",
                  through_ms, direct_ms);
    bench::PrintGoal("set-through-panel", what, through_ms <= 1.5 * direct_ms + 2.0);
    return 0;
}
