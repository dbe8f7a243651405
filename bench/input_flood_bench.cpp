// SPDX-License-Identifier: MIT
// Input flood: 1,000 input reports a second for 10 s pushed into the in-memory board while the
// window has it claimed. Checks that the reader took every report and that the switch label
// shows the last one; counts the label's changes against the state changes pushed; measures
// the CPU used. The references run at the same time in child processes: a bare Qt window taking
// the same number of cross-thread calls, each waited for (the hand-over the reader used to make),
// and one taking them queued, not waited for (the least a hand-over to the UI thread costs).
#include <unistd.h>

#include <QApplication>
#include <QEvent>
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
constexpr double kGoal = 1.5;  // window CPU against the waited hand-over's

struct Options {
    int seconds = 10;
    int rate = 1000;
    enum class Bare { None, Waited, Queued } bare = Bare::None;
    bool random_pattern = true;
    int Count() const { return seconds * rate; }
};

/// The switch state each report carries. "random": a fixed pseudo-random sequence, so that the
/// label changes with every other report. "press": what a board mostly sends, the same state
/// again and again: not pressed, with one press over the middle tenth of the reports.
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

/// Counts the changes of a widget's palette, which the window sets on the switch label for
/// each change of state it shows.
class PaletteChanges final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++count;
        return false;
    }
};

int RunBare(const Options& options) {
    QLabel label;
    label.show();
    bench::RunEventLoopFor(500);
    std::atomic<bool> done{false};
    std::atomic<int> handled{0};
    const Qt::ConnectionType connection =
        options.bare == Options::Bare::Waited ? Qt::BlockingQueuedConnection : Qt::QueuedConnection;
    const double cpu0 = bench::ProcessCpuSeconds();
    const std::int64_t wall0 = bench::MonotonicNs();
    std::thread sender([&] {
        Paced(options.Count(), options.rate,
              [&](int) { QMetaObject::invokeMethod(&label, [&] { ++handled; }, connection); });
        done = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done && handled == options.Count()) {
            QCoreApplication::quit();
        }
    });
    poll.start(20);
    QApplication::exec();
    sender.join();
    // The sending thread stands for the window's reader, which hands the reports over: its
    // time counts, as the reader's does in the window's.
    std::printf("cpu_s=%.6f\nwall_s=%.6f\nhandled=%d\n", bench::ProcessCpuSeconds() - cpu0,
                static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9, handled.load());
    return 0;
}

struct Reference {
    double cpu_s = -1;
    double wall_s = -1;
    double handled = -1;
};

Reference Finished(bench::Child child) {
    const bench::ChildResult result = bench::Finish(child);
    if (result.exit_status != 0) return {};
    return {bench::ValueOf(result.output, "cpu_s"), bench::ValueOf(result.output, "wall_s"),
            bench::ValueOf(result.output, "handled")};
}

}  // namespace

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare-waited") == 0) {
            options.bare = Options::Bare::Waited;
        } else if (std::strcmp(argv[i], "--bare-queued") == 0) {
            options.bare = Options::Bare::Queued;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--pattern") == 0 && i + 1 < argc) {
            options.random_pattern = std::strcmp(argv[++i], "press") != 0;
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            options.rate = std::atoi(argv[++i]);
        }
    }
    if (options.bare != Options::Bare::None) {
        QApplication app(argc, argv);
        return RunBare(options);
    }

    const std::vector<std::string> child_args = {"--seconds", std::to_string(options.seconds),
                                                 "--rate", std::to_string(options.rate)};
    auto spawn = [&](const char* mode) {
        std::vector<std::string> argv = {bench::SelfPath(), mode};
        argv.insert(argv.end(), child_args.begin(), child_args.end());
        return bench::Spawn(argv);
    };
    bench::Child waited_child = spawn("--bare-waited");
    bench::Child queued_child = spawn("--bare-queued");
    QApplication app(argc, argv);
    bench::ClaimedWindow claimed;
    auto* label = claimed.window->findChild<QLabel*>(QStringLiteral("lblButtonStatus"));
    if (label == nullptr) {
        std::fprintf(stderr, "the window has no lblButtonStatus\n");
        return 1;
    }
    const int count = options.Count();
    const std::vector<bool> pressed = PressedSequence(count, options.random_pattern);
    int changes_pushed = 1;  // the first report ends the label's design caption
    for (std::size_t k = 1; k < pressed.size(); ++k) changes_pushed += pressed[k] != pressed[k - 1];
    PaletteChanges changes;
    label->installEventFilter(&changes);

    std::atomic<bool> pushed_all{false};
    std::atomic<std::size_t> max_backlog{0};
    double pusher_cpu = 0;
    const std::map<std::string, double> threads0 = bench::ThreadCpuByName();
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
        pushed_all = true;
    });
    const QString last_text = pressed.back() ? "SW5 Pressed" : "SW5 Not Pressed";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool late = bench::MonotonicNs() - wall0 > (options.seconds + 10) * 1'000'000'000LL;
        if ((pushed_all && claimed.backend.Consumed() == static_cast<std::uint64_t>(count) &&
             label->text() == last_text) ||
            late) {
            QCoreApplication::quit();
        }
    });
    poll.start(20);
    QApplication::exec();
    pusher.join();
    const double cpu = bench::ProcessCpuSeconds() - cpu0 - pusher_cpu;
    const std::map<std::string, double> threads1 = bench::ThreadCpuByName();
    auto thread_ms = [&](int tid) {
        for (const auto& [thread, seconds] : threads1) {
            if (std::atoi(thread.c_str()) != tid) continue;
            const auto before = threads0.find(thread);
            return (seconds - (before != threads0.end() ? before->second : 0.0)) * 1e3;
        }
        return 0.0;
    };
    const double wall = static_cast<double>(bench::MonotonicNs() - wall0) * 1e-9;
    const Reference waited = Finished(waited_child);
    const Reference queued = Finished(queued_child);
    if (waited.cpu_s <= 0 || queued.cpu_s <= 0) {
        std::fprintf(stderr, "a reference child failed\n");
        return 1;
    }

    const bool all_read = claimed.backend.Consumed() == static_cast<std::uint64_t>(count);
    const bool label_last = label->text() == last_text;
    const double ratio = cpu / waited.cpu_s;
    std::printf("== Input flood (%d reports at %d/s into the in-memory board, %s)\n", count,
                options.rate,
                options.random_pattern ? "switch state random per report"
                                       : "not pressed, one press over a tenth of them");
    std::printf("  read by the reader %llu of %d: %s; largest backlog in the board %zu\n",
                static_cast<unsigned long long>(claimed.backend.Consumed()), count,
                all_read ? "all" : "MISSING", max_backlog.load());
    std::printf("  label changed %d times for %d changes pushed; shows the last (\"%s\"): %s\n",
                changes.count, changes_pushed, qPrintable(label->text()),
                label_last ? "yes" : "NO");
    std::printf("  window: CPU %.1f ms over %.2f s = %.2f %% of one core, %.2f us per report\n",
                cpu * 1e3, wall, 100 * cpu / wall, cpu * 1e6 / count);
    std::printf("    of which the UI thread %.1f ms, the reader's %.1f ms\n", thread_ms(getpid()),
                thread_ms(claimed.backend.ReaderThread()));
    std::printf(
        "  bare Qt window, %g waited cross-thread calls: CPU %.1f ms = %.2f %%; "
        "%g queued ones: CPU %.1f ms = %.2f %%\n",
        waited.handled, waited.cpu_s * 1e3, 100 * waited.cpu_s / waited.wall_s, queued.handled,
        queued.cpu_s * 1e3, 100 * queued.cpu_s / queued.wall_s);
    std::printf("  ratio window/waited hand-over %.2f (goal <= %.1f: %s); window/queued %.2f\n",
                ratio, kGoal, ratio <= kGoal ? "met" : "MISSED", cpu / queued.cpu_s);
    return all_read && label_last ? 0 : 1;
}
