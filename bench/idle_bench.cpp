// SPDX-License-Identifier: MIT
// Idle: a quiet period with the board claimed and nothing happening. The board's reader and
// writer threads should sleep through it: no wake-ups and no reads that wait in time slices.
// CPU time and wake-ups of the whole process against a bare Qt window measured at the same
// time in a child process.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "bench/claimed_window.h"

namespace {

// Plays one of two roles chosen by the arguments. With --bare the process shows a plain widget,
// measures itself and prints key=value lines; otherwise it starts itself again in that role, sets
// up the claimed window and measures itself meanwhile. MeasureIdle yields the process totals in
// both roles, and counters and per-thread maps read before and after it are subtracted to tell
// which thread woke. The child's output is parsed only once the parent's own snapshots are
// complete. A missed goal is printed but leaves the exit status at 0.
struct Idle {
    double cpu_s;
    double wall_s;
    std::uint64_t wakeups;  ///< of the whole process
};

// Subtracts running totals read before and after the event loop runs, so whatever the process
// spent earlier does not count. Wall time is measured, not taken from the argument, because the
// loop may run longer than asked. The braced result is evaluated left to right, so CPU time is
// read first at the end, as at the start.
Idle MeasureIdle(int seconds) {
    const double cpu0 = bench::ProcessCpuSeconds();
    const std::uint64_t wakeups0 = bench::ProcessWakeups();
    const std::int64_t wall0 = bench::MonotonicNs();
    bench::RunEventLoopFor(seconds * 1000);
    return {bench::ProcessCpuSeconds() - cpu0,
            static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9,
            bench::ProcessWakeups() - wakeups0};
}

// Gives 0 for a thread missing from either snapshot, so one that started or ended during the
// period adds nothing; 120 before and 125 after gives 5. A 0 therefore does not prove that the
// thread existed.
std::uint64_t WakeupsOf(const std::map<int, std::uint64_t>& before,
                        const std::map<int, std::uint64_t>& after, int thread) {
    const auto b = before.find(thread);
    const auto a = after.find(thread);
    return a == after.end() || b == before.end() ? 0 : a->second - b->second;
}

}  // namespace

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    int seconds = 10;
    bool bare = false;
    // Unknown arguments are skipped, and a trailing --seconds without a value leaves the default
    // of 10.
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
        // Work caused by showing the window gets half a second to settle before the totals are
        // first read.
        bench::RunEventLoopFor(500);
        const Idle idle = MeasureIdle(seconds);
        // The parent looks these values up by key, so the names must match those passed to ValueOf
        // below.
        std::printf("cpu_s=%.6f\nwall_s=%.6f\nwakeups=%llu\n", idle.cpu_s, idle.wall_s,
                    static_cast<unsigned long long>(idle.wakeups));
        return 0;
    }

    // Started before the parent builds its own window, with the same length, so that the two
    // periods overlap and share the machine's conditions.
    bench::Child bare_child =
        bench::Spawn({bench::SelfPath(), "--bare", "--seconds", std::to_string(seconds)});
    QApplication app(argc, argv);
    bench::ClaimedWindow claimed;
    const int reader = claimed.backend.ReaderThread();
    const int writer = claimed.backend.WriterThread();
    // The snapshots are nested: those taken last before the period are repeated first after it.
    // The cost of taking them stays outside the totals of MeasureIdle.
    const std::uint64_t timeouts0 = claimed.backend.TimedOutReads();
    const std::uint64_t sliced0 = claimed.backend.SlicedReads();
    const std::uint64_t writes0 = claimed.backend.Writes();
    const std::map<std::string, double> threads0 = bench::ThreadCpuByName();
    const std::map<int, std::uint64_t> wakeups0 = bench::ThreadWakeups();
    const Idle idle = MeasureIdle(seconds);
    const std::map<int, std::uint64_t> wakeups1 = bench::ThreadWakeups();
    const std::map<std::string, double> threads1 = bench::ThreadCpuByName();
    const std::uint64_t timed_out = claimed.backend.TimedOutReads() - timeouts0;
    const std::uint64_t sliced = claimed.backend.SlicedReads() - sliced0;
    const std::uint64_t writes = claimed.backend.Writes() - writes0;

    // Collected after the last snapshot, so handling the child's result is not charged to the idle
    // period.
    const bench::ChildResult bare_result = bench::Finish(bare_child);
    const double bare_cpu = bench::ValueOf(bare_result.output, "cpu_s");
    const double bare_wall = bench::ValueOf(bare_result.output, "wall_s");
    const double bare_wakeups = bench::ValueOf(bare_result.output, "wakeups");
    // Zero passes this check, which is why the ratios at the end test for it before dividing.
    if (bare_result.exit_status != 0 || bare_cpu < 0 || bare_wakeups < 0) {
        std::fprintf(stderr, "the bare window child failed\n");
        return 1;
    }
    // For example, 0.005 s of CPU time over 10 s is 0.05 %, which meets the 0.1 % target.
    const double percent = 100.0 * idle.cpu_s / idle.wall_s;
    const double bare_percent = 100.0 * bare_cpu / bare_wall;
    const std::uint64_t reader_wakeups = WakeupsOf(wakeups0, wakeups1, reader);
    const std::uint64_t writer_wakeups = WakeupsOf(wakeups0, wakeups1, writer);
    std::printf("== Idle (%.1f s, board claimed, no activity)\n", idle.wall_s);
    // The goal also needs a reader id other than 0; otherwise a reader that had never read would
    // meet it with zero counts.
    std::printf(
        "  reader thread %d: %llu wake-ups (%.2f/s), %llu reads waiting in slices "
        "(%llu ran out): goal 0 and 0: %s\n",
        reader, static_cast<unsigned long long>(reader_wakeups),
        static_cast<double>(reader_wakeups) / idle.wall_s, static_cast<unsigned long long>(sliced),
        static_cast<unsigned long long>(timed_out),
        reader != 0 && reader_wakeups == 0 && sliced == 0 ? "met" : "MISSED");
    std::printf("  writer thread %d: %llu wake-ups, %llu writes\n", writer,
                static_cast<unsigned long long>(writer_wakeups),
                static_cast<unsigned long long>(writes));
    for (const auto& [thread, cpu] : threads1) {
        const auto before = threads0.find(thread);
        // A thread absent from the first map began during the period, so its whole CPU time
        // counts.
        const double used = cpu - (before != threads0.end() ? before->second : 0.0);
        const int tid = std::atoi(thread.c_str());
        // On Linux the main thread's id equals the process id, which marks the UI thread.
        const char* role = tid == getpid() ? " (UI)"
                           : tid == reader ? " (reader)"
                           : tid == writer ? " (writer)"
                                           : "";
        std::printf("    thread %-28s run time %.3f ms, %llu wake-ups\n", (thread + role).c_str(),
                    used * 1e3,
                    static_cast<unsigned long long>(WakeupsOf(wakeups0, wakeups1, tid)));
    }
    std::printf("  window: CPU %.2f ms = %.4f %% of one core, %.1f wake-ups/s\n", idle.cpu_s * 1e3,
                percent, static_cast<double>(idle.wakeups) / idle.wall_s);
    std::printf("  bare Qt window, same period: CPU %.2f ms = %.4f %%, %.1f wake-ups/s\n",
                bare_cpu * 1e3, bare_percent, bare_wakeups / bare_wall);
    std::printf("  ratio window/bare: CPU %.2f, wake-ups %.2f\n",
                bare_cpu > 0 ? idle.cpu_s / bare_cpu : 0.0,
                bare_wakeups > 0 ? static_cast<double>(idle.wakeups) / bare_wakeups : 0.0);
    std::printf("  target < 0.1 %%: %s\n", percent < 0.1 ? "met" : "MISSED");
    return 0;
}
