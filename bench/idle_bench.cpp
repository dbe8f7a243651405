// SPDX-License-Identifier: MIT
// Idle: CPU time over a quiet period with the board claimed (its reader waiting out 100 ms
// read slices) and nothing happening, against a bare Qt window measured at the same time in
// a child process.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "bench/claimed_window.h"

namespace {

struct Idle {
    double cpu_s;
    double wall_s;
};

Idle MeasureIdle(int seconds) {
    const double cpu0 = bench::ProcessCpuSeconds();
    const std::int64_t wall0 = bench::MonotonicNs();
    bench::RunEventLoopFor(seconds * 1000);
    return {bench::ProcessCpuSeconds() - cpu0,
            static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9};
}

}  // namespace

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    int seconds = 10;
    bool bare = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0) {
            bare = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        }
    }
    if (bare) {
        QApplication app(argc, argv);
        QWidget window;
        window.show();
        bench::RunEventLoopFor(500);
        const Idle idle = MeasureIdle(seconds);
        std::printf("cpu_s=%.6f\nwall_s=%.6f\n", idle.cpu_s, idle.wall_s);
        return 0;
    }

    bench::Child bare_child =
        bench::Spawn({bench::SelfPath(), "--bare", "--seconds", std::to_string(seconds)});
    QApplication app(argc, argv);
    bench::ClaimedWindow claimed;
    const std::uint64_t timeouts0 = claimed.backend.TimedOutReads();
    const std::uint64_t writes0 = claimed.backend.Writes();
    const std::map<std::string, double> threads0 = bench::ThreadCpuByName();
    const Idle idle = MeasureIdle(seconds);
    const std::map<std::string, double> threads1 = bench::ThreadCpuByName();
    const std::uint64_t slices = claimed.backend.TimedOutReads() - timeouts0;
    const std::uint64_t writes = claimed.backend.Writes() - writes0;

    const bench::ChildResult bare_result = bench::Finish(bare_child);
    const double bare_cpu = bench::ValueOf(bare_result.output, "cpu_s");
    const double bare_wall = bench::ValueOf(bare_result.output, "wall_s");
    if (bare_result.exit_status != 0 || bare_cpu < 0) {
        std::fprintf(stderr, "the bare window child failed\n");
        return 1;
    }
    const double percent = 100.0 * idle.cpu_s / idle.wall_s;
    const double bare_percent = 100.0 * bare_cpu / bare_wall;
    std::printf("== Idle (%.1f s, board claimed, no activity)\n", idle.wall_s);
    std::printf(
        "  window: CPU %.2f ms = %.4f %% of one core; %llu read slices timed out, "
        "%llu writes\n",
        idle.cpu_s * 1e3, percent, static_cast<unsigned long long>(slices),
        static_cast<unsigned long long>(writes));
    for (const auto& [thread, cpu] : threads1) {
        const auto before = threads0.find(thread);
        const double used = cpu - (before != threads0.end() ? before->second : 0.0);
        const bool ui_thread = thread.rfind(std::to_string(getpid()) + ' ', 0) == 0;
        std::printf("    thread %-28s run time %.3f ms\n",
                    (thread + (ui_thread ? " (UI)" : "")).c_str(), used * 1e3);
    }
    std::printf("  bare Qt window, same period: CPU %.2f ms = %.4f %%   ratio window/bare %.2f\n",
                bare_cpu * 1e3, bare_percent, bare_cpu > 0 ? idle.cpu_s / bare_cpu : 0.0);
    std::printf("  target < 0.1 %%: %s\n", percent < 0.1 ? "met" : "MISSED");
    return 0;
}
