// SPDX-License-Identifier: MIT
// Start-up and memory: runs the window child (real window, in-memory board) and the bare Qt
// window child (one label) alternately, N times each, and compares medians of
//   process start -> first report written (window) / first event loop turn (bare),
//   process start -> first paint, process start -> exit, and peak RSS (ru_maxrss).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

// Times child processes from the outside and reduces the samples to medians. RunOnce starts one
// program, waits for it, and turns the timestamps it printed into milliseconds since just before
// the spawn, adding one entry to each vector of the given Samples. The main function alternates
// the two programs, then prints a row per measure and two ratio goals. A failed child ends the
// whole benchmark, so the medians never rest on partial runs.
struct Samples {
    std::vector<double> event_ms, painted_ms, exit_ms, maxrss_mib;
};

void RunOnce(const std::string& program, const char* event_key, Samples& samples) {
    const std::int64_t start = bench::MonotonicNs();
    // Finish comes before the end time is read, so that time includes the child's shutdown and
    // successive runs do not overlap.
    const bench::ChildResult result = bench::Finish(bench::Spawn({program}));
    const std::int64_t end = bench::MonotonicNs();
    const double event_ns = bench::ValueOf(result.output, event_key);
    const double painted_ns = bench::ValueOf(result.output, "painted_ns");
    if (result.exit_status != 0 || event_ns < 0 || painted_ns < 0) {
        std::fprintf(stderr, "%s: exit status %d, output:\n%s\n", program.c_str(),
                     result.exit_status, result.output.c_str());
        std::exit(1);
    }
    // Subtracting across processes works because the children print values from the same
    // MonotonicNs clock. A start of 5,000,000 ns and an event at 47,000,000 ns give 42 ms.
    const auto since_start_ms = [start](double ns) { return (ns - start) * 1e-6; };
    samples.event_ms.push_back(since_start_ms(event_ns));
    samples.painted_ms.push_back(since_start_ms(painted_ns));
    samples.exit_ms.push_back(since_start_ms(static_cast<double>(end)));
    // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB.
    samples.maxrss_mib.push_back(static_cast<double>(result.usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::string self = bench::SelfPath();
    // Keeps the trailing slash. Without any slash, npos + 1 wraps to 0 and the directory is empty.
    const std::string dir = self.substr(0, self.rfind('/') + 1);
    const std::string window_program = dir + "rgb-bench-startup-window";
    const std::string bare_program = dir + "rgb-bench-startup-bare";

    Samples window, bare;
    RunOnce(window_program, "first_write_ns", window);  // warm the page cache, not counted
    RunOnce(bare_program, "first_turn_ns", bare);
    // Drops the warm-up samples, which would otherwise enter the medians.
    window = {};
    bare = {};
    // Alternating the programs spreads slow changes in machine load over both sets of samples.
    for (int i = 0; i < runs; ++i) {
        RunOnce(window_program, "first_write_ns", window);
        RunOnce(bare_program, "first_turn_ns", bare);
    }

    const auto row = [](const char* what, const std::vector<double>& w,
                        const std::vector<double>& b, const char* unit) {
        // A ratio above 1 means the real window needs more than the bare one.
        const double mw = bench::Median(w);
        const double mb = bench::Median(b);
        std::printf("  %-42s %8.2f %-3s  bare %8.2f %-3s  ratio %5.2f\n", what, mw, unit, mb, unit,
                    mw / mb);
    };
    std::printf(
        "== Start-up (median of %d runs each, offscreen, processes spawned by this bench;\n"
        "   bare: a window with one label)\n",
        runs);
    row("start -> first report written / first turn", window.event_ms, bare.event_ms, "ms");
    row("start -> first paint", window.painted_ms, bare.painted_ms, "ms");
    row("start -> process ended", window.exit_ms, bare.exit_ms, "ms");
    std::printf("== Memory (peak RSS, ru_maxrss, same runs)\n");
    row("window with board claimed, painted", window.maxrss_mib, bare.maxrss_mib, "MiB");
    bench::PrintRatioGoal("startup-report", bench::Median(window.event_ms),
                          bench::Median(bare.event_ms),
                          "start -> first report, of the bare window's start -> first turn", 1.2);
    bench::PrintRatioGoal("startup-frame", bench::Median(window.painted_ms),
                          bench::Median(bare.painted_ms),
                          "start -> first frame, of the bare window's", 1.3);
    return 0;
}
