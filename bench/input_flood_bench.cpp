// SPDX-License-Identifier: MIT
// Input flood: 1,000 input reports a second for 10 s pushed into the in-memory board while the
// window has it claimed. Checks that every report was handled, in order, and that the switch
// label shows the last one; measures the CPU used. A bare Qt window taking the same number of
// cross-thread calls (each waited for, as the reader waits) runs at the same time in a child
// process as the reference.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "bench/claimed_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int seconds = 10;
    int rate = 1000;
    bool bare = false;
    bool random_pattern = true;
    int Count() const { return seconds * rate; }
};

/// The switch state each report carries. "random": a fixed pseudo-random sequence, so that a
/// report handled out of order or twice shows up as a mismatch, and the label changes with
/// every other report. "press": what a board mostly sends, the same state again and again:
/// not pressed, with one press over the middle tenth of the reports.
std::vector<bool> PressedSequence(int count, bool random_pattern) {
    std::minstd_rand random(12345);
    std::vector<bool> pressed;
    for (int i = 0; i < count; ++i) {
        pressed.push_back(random_pattern ? (random() & 1) != 0
                                         : i >= count / 2 && i < count / 2 + count / 10);
    }
    return pressed;
}

/// Calls @p push(k) for k = 0..count-1 at @p rate per second on the thread it runs on.
/// Returns this thread's CPU time.
template <typename Push>
double Paced(int count, int rate, Push push) {
    const Clock::time_point start = Clock::now();
    const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
    for (int k = 0; k < count; ++k) {
        std::this_thread::sleep_until(start + k * period);
        push(k);
    }
    return bench::ThreadCpuSeconds();
}

/// The switch label's state after each report the window handled, sampled on the reader's
/// thread when it comes back for the next report (see SinkBackend::SetOnNextRead): in that
/// window of time the UI thread does not change the label.
struct LabelAfterEachReport {
    std::vector<bool> pressed;
    std::atomic<std::size_t> count{0};
    std::atomic<std::int64_t> last_ns{0};
};

int RunBare(const Options& options) {
    QLabel label;
    label.show();
    bench::RunEventLoopFor(500);
    std::atomic<bool> done{false};
    int handled = 0;
    const double cpu0 = bench::ProcessCpuSeconds();
    const std::int64_t wall0 = bench::MonotonicNs();
    std::thread sender([&] {
        Paced(options.Count(), options.rate, [&](int) {
            QMetaObject::invokeMethod(
                &label, [&] { ++handled; }, Qt::BlockingQueuedConnection);
        });
        done = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done) {
            QCoreApplication::quit();
        }
    });
    poll.start(20);
    QApplication::exec();
    sender.join();
    std::printf("cpu_s=%.6f\nwall_s=%.6f\nhandled=%d\n", bench::ProcessCpuSeconds() - cpu0,
                static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9, handled);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0) {
            options.bare = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--pattern") == 0 && i + 1 < argc) {
            options.random_pattern = std::strcmp(argv[++i], "press") != 0;
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            options.rate = std::atoi(argv[++i]);
        }
    }
    if (options.bare) {
        QApplication app(argc, argv);
        return RunBare(options);
    }

    bench::Child bare_child =
        bench::Spawn({bench::SelfPath(), "--bare", "--seconds", std::to_string(options.seconds),
                      "--rate", std::to_string(options.rate)});
    QApplication app(argc, argv);
    bench::ClaimedWindow claimed;
    auto* label = claimed.window->findChild<QLabel*>(QStringLiteral("lblButtonStatus"));
    if (label == nullptr) {
        std::fprintf(stderr, "the window has no lblButtonStatus\n");
        return 1;
    }
    const int count = options.Count();
    const std::vector<bool> pressed = PressedSequence(count, options.random_pattern);
    LabelAfterEachReport observed;
    observed.pressed.reserve(static_cast<std::size_t>(count));
    claimed.backend.SetOnNextRead([&observed, label] {
        observed.pressed.push_back(label->text() == QLatin1String("SW5 Pressed"));
        observed.last_ns = bench::MonotonicNs();
        observed.count = observed.pressed.size();
    });

    std::atomic<bool> pushed_all{false};
    std::atomic<std::size_t> max_backlog{0};
    double pusher_cpu = 0;
    std::int64_t last_push_ns = 0;
    const double cpu0 = bench::ProcessCpuSeconds();
    const std::int64_t wall0 = bench::MonotonicNs();
    std::thread pusher([&] {
        pusher_cpu = Paced(count, options.rate, [&](int k) {
            // Report ID 0, then the switch byte (0 = pressed) and the report's number.
            claimed.backend.Push({0x00, std::uint8_t(pressed[std::size_t(k)] ? 0x00 : 0x01),
                                  std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16), 0,
                                  0, 0, 0});
            max_backlog = std::max(max_backlog.load(), claimed.backend.Queued());
        });
        last_push_ns = bench::MonotonicNs();
        pushed_all = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool late = bench::MonotonicNs() - wall0 > (options.seconds + 10) * 1'000'000'000LL;
        if ((pushed_all && observed.count >= static_cast<std::size_t>(count)) || late) {
            QCoreApplication::quit();
        }
    });
    poll.start(20);
    QApplication::exec();
    pusher.join();
    const double cpu = bench::ProcessCpuSeconds() - cpu0 - pusher_cpu;
    const double wall = static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9;

    const bench::ChildResult bare = bench::Finish(bare_child);
    const double bare_cpu = bench::ValueOf(bare.output, "cpu_s");
    const double bare_wall = bench::ValueOf(bare.output, "wall_s");
    const double bare_handled = bench::ValueOf(bare.output, "handled");

    const bool all_handled = observed.count == static_cast<std::size_t>(count) &&
                             claimed.backend.Consumed() == static_cast<std::uint64_t>(count);
    const bool in_order = observed.pressed == pressed;
    const bool label_last =
        label->text() == QLatin1String(pressed.back() ? "SW5 Pressed" : "SW5 Not Pressed");
    std::printf("== Input flood (%d reports at %d/s into the in-memory board, %s)\n", count,
                options.rate,
                options.random_pattern ? "switch state random per report"
                                       : "not pressed, one press over a tenth of them");
    std::printf("  read by the reader %llu, handled by the window %zu of %d: %s\n",
                static_cast<unsigned long long>(claimed.backend.Consumed()), observed.count.load(),
                count, all_handled ? "all" : "MISSING");
    std::printf("  switch states in the order pushed: %s; label shows the last (\"%s\"): %s\n",
                in_order ? "yes" : "NO", qPrintable(label->text()), label_last ? "yes" : "NO");
    std::printf("  largest backlog %zu reports; last handled %.1f ms after the last push\n",
                max_backlog.load(), static_cast<double>(observed.last_ns - last_push_ns) * 1e-6);
    std::printf("  window: CPU %.1f ms over %.2f s = %.2f %% of one core, %.2f us per report\n",
                cpu * 1e3, wall, 100 * cpu / wall, cpu * 1e6 / count);
    std::printf(
        "  bare Qt window, %g waited cross-thread calls: CPU %.1f ms over %.2f s = %.2f %%"
        "   ratio window/bare %.2f\n",
        bare_handled, bare_cpu * 1e3, bare_wall, 100 * bare_cpu / bare_wall, cpu / bare_cpu);
    return all_handled && in_order && label_last ? 0 : 1;
}
