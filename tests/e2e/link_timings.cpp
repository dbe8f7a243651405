// SPDX-License-Identifier: MIT
// Figures of the board link in the guest, on the suite's transport (uhid, or USB with
// E2E_TRANSPORT=usb), each beside a reference measured in the same run:
// - board plugged -> first report received by it, both moments by the board's own clock
//   readings (not on this thread, which also paints): the window against a bare program that
//   watches /dev and writes as soon as it can open the node; as an ordinary user with udevd
//   also how long udevd took to hand the node over;
// - board unplugged -> window shows detached;
// - a 0 -> 255 -> 0 drag of a slider with auto-send on (510 positions): reports the board
//   received and the time to the last one, against a plain hidapi write loop;
// - on USB, a stalled board: how long each of a bare program's writes takes.
// Prints the figures, and a "goal" line for each goal they are held to; fails only when the
// link itself fails or, on USB, the board's last report is not the final state.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "outcome_wait.h"
#include "spin_until.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;
// Plug rounds: on a loaded machine a plug now and then takes several times the usual, and the
// median of nine stands firmer against that than the median of five.
constexpr int kRounds = 9;
constexpr int kDrags = 3;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString Summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    QStringList each;
    for (double v : values) each << QString::number(v, 'f', 1);
    return QString("median %1 ms (range %2-%3; %4)")
        .arg(Median(values), 0, 'f', 1)
        .arg(values.front(), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1)
        .arg(each.join(' '));
}

int Fail(const char* what) {
    std::fprintf(stderr, "link_timings: %s\n", what);
    return 1;
}

/// Lets the window finish what the last change started (its repaint above all) before the
/// next plug, so that a plug measures the claim and not the harness.
void Settle() {
    QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// Context switches of each thread of this process so far, by thread id (from /proc).
std::map<int, unsigned long long> ThreadWakeups() {
    std::map<int, unsigned long long> wakeups;
    for (const QString& tid :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status("/proc/self/task/" + tid + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        unsigned long long sum = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
        }
        wakeups[tid.toInt()] = sum;
    }
    return wakeups;
}

/// Index of the first line at @p from or later that starts with @p word, or -1.
qsizetype FirstLine(const VirtualBoardProcess& board, qsizetype from, const QByteArray& word) {
    for (qsizetype i = from; i < board.Lines().size(); ++i) {
        if (board.Lines()[i].text.startsWith(word)) return i;
    }
    return -1;
}

/// Index of the first "report" line at @p from or later, or -1.
qsizetype FirstReport(const VirtualBoardProcess& board, qsizetype from) {
    return FirstLine(board, from, "report ");
}

/// Plugs the board and returns ms from the board beginning the plug to the first report it
/// read, both by the board's clock.
double PlugToFirstReport(VirtualBoardProcess& board) {
    const qsizetype from = board.Lines().size();
    board.Command("plug");
    const qsizetype plugged = board.WaitForLine("plugged", from);
    // Both moments are the board's: this thread waits without spinning, so that it takes no
    // CPU from the program while the program claims the board.
    QDeadlineTimer deadline(kOutcomeWaitMs);
    while (plugged >= 0 && FirstReport(board, from) < 0) {
        if (deadline.hasExpired()) return -1;
        QTest::qWait(5);
    }
    if (plugged < 0) return -1;
    return Ms(board.Lines()[FirstReport(board, from)].at - board.Lines()[plugged].at);
}

/// "goal ID: WHAT: met|MISSED": the form bench/run.sh gathers into its list of goals.
void Goal(const QString& id, const QString& what, bool met) {
    std::printf("goal %s: %s: %s\n", qPrintable(id), qPrintable(what), met ? "met" : "MISSED");
}

/// The value of the reference's "KEY=ns" line in @p out, or -1.
qint64 NsOf(const QByteArray& out, const QByteArray& key) {
    const qsizetype at = out.indexOf(key + '=');
    if (at < 0) return -1;
    const qsizetype from = at + key.size() + 1;
    return out.mid(from, out.indexOf('\n', at) - from).toLongLong();
}

/// Whether @p process has ended, or ends within kOutcomeWaitMs (waitForFinished() alone is false
/// for a process that has already ended).
bool Finished(QProcess& process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(kOutcomeWaitMs);
}

bool Unplug(VirtualBoardProcess& board) {
    const qsizetype from = board.Lines().size();
    board.Command("unplug");
    return board.WaitForLine("unplugged", from) >= 0;
}

struct Drag {
    qsizetype received = 0;
    double ms_to_last = 0;  ///< first write -> last report received
    QByteArray last;
};

Drag Received(const VirtualBoardProcess& board, qsizetype from, Clock::time_point start) {
    Drag drag;
    for (qsizetype i = from; i < board.Lines().size(); ++i) {
        if (!board.Lines()[i].text.startsWith("report ")) continue;
        ++drag.received;
        drag.ms_to_last = Ms(board.Lines()[i].at - start);
        drag.last = board.Lines()[i].text.mid(7);
    }
    return drag;
}

void WaitForQuiet(VirtualBoardProcess& board, qsizetype expected_from, qsizetype count) {
    board.WaitForReports(expected_from + count, 5000);
    QTest::qWait(200);  // and a little more, for anything beyond
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* transport = VirtualBoardProcess::Usb() ? "USB" : "uhid";
    VirtualBoardProcess board;
    if (!board.Start({"--unplugged"})) return Fail("the virtual board did not start");

    // The bare reference and the program on its own, in turns in the same boot, so that a
    // change in the machine's pace falls on both.
    std::vector<double> reference_plug, reference_openable, handover, program_plug;
    const auto node_gone = [&board] {
        return Unplug(board) && WaitForDevices(*SystemWindow().backend, 0x1FC9, 0x0003, 0, false);
    };
    // One reference round; false when the reference missed it (it can look at the node a moment
    // too early, and then waits for an event that never comes).
    const auto reference_round = [&]() -> bool {
        QProcess reference;
        reference.start(QStringLiteral(E2E_FIRST_WRITE_REFERENCE), {});
        if (!reference.waitForReadyRead(kOutcomeWaitMs)) return false;
        reference.readAllStandardOutput();  // "ready"
        const qsizetype from = board.Lines().size();
        const double ms = PlugToFirstReport(board);
        if (ms < 0 || !Finished(reference) || reference.exitCode() != 0) {
            std::printf("  a reference round missed (%s); the board said:",
                        ms < 0 ? "no report" : "no clean exit");
            for (qsizetype i = from; i < board.Lines().size(); ++i) {
                std::printf(" [%s]", board.Lines()[i].text.constData());
            }
            std::printf("\n");
            reference.kill();
            reference.waitForFinished();
            return false;
        }
        const QByteArray out = reference.readAllStandardOutput();
        const qint64 seen_ns = NsOf(out, "seen_ns");
        const qint64 opened_ns = NsOf(out, "opened_ns");
        if (seen_ns < 0 || opened_ns < 0) return false;
        const Clock::time_point plugged_at = board.Lines()[board.WaitForLine("plugged", from)].at;
        reference_plug.push_back(ms);
        reference_openable.push_back(
            Ms(Clock::time_point{std::chrono::nanoseconds(opened_ns)} - plugged_at));
        handover.push_back(static_cast<double>(opened_ns - seen_ns) * 1e-6);
        return true;
    };
    // The program in a process of its own, with nothing else on its UI thread, running through
    // every round as a panel left open does; stopped while the reference has the board, so that
    // only one of them writes to it. Its first plugs, while it still touches code and data for
    // the first time, are not counted: that is the start-up's share.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(E2E_CONTROL_PANEL), {});
    if (!program.waitForStarted(kOutcomeWaitMs)) return Fail("the program did not start");
    const auto signal_program = [&program](int signal) {
        return ::kill(static_cast<pid_t>(program.processId()), signal) == 0;
    };
    constexpr int kWarmUpPlugs = 3;
    for (int plug = 0; plug < kWarmUpPlugs; ++plug) {
        if (PlugToFirstReport(board) < 0 || !node_gone()) {
            return Fail("the program wrote nothing after its first plugs");
        }
        Settle();
    }
    // Each of the program's plugs is also watched by the reference in a mode that writes
    // nothing, so that the program's report can be set against the moment its node became
    // openable in the same plug (with udevd: when udevd handed it over).
    std::vector<double> program_after_openable, program_open_after_openable;
    const auto program_round = [&]() -> bool {
        QProcess openable;
        openable.start(QStringLiteral(E2E_FIRST_WRITE_REFERENCE), {"--watch-only"});
        if (!openable.waitForReadyRead(kOutcomeWaitMs)) return false;
        openable.readAllStandardOutput();  // "ready"
        const qsizetype from = board.Lines().size();
        const double ms = PlugToFirstReport(board);
        if (ms < 0 || !Finished(openable) || openable.exitCode() != 0) {
            std::printf("  a program round missed (%s)\n",
                        ms < 0 ? "no report" : "no openable node");
            openable.kill();
            openable.waitForFinished();
            return false;
        }
        const qint64 openable_ns = NsOf(openable.readAllStandardOutput(), "opened_ns");
        if (openable_ns < 0) return false;
        const Clock::time_point report_at = board.Lines()[FirstReport(board, from)].at;
        program_plug.push_back(ms);
        const Clock::time_point openable_at{std::chrono::nanoseconds(openable_ns)};
        program_after_openable.push_back(Ms(report_at - openable_at));
        const qsizetype opened = FirstLine(board, from, "opened");
        if (opened >= 0)
            program_open_after_openable.push_back(Ms(board.Lines()[opened].at - openable_at));
        return true;
    };
    int missed = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!signal_program(SIGSTOP)) return Fail("the program could not be stopped");
        while (!reference_round()) {
            if (++missed > 3 || !node_gone()) return Fail("the reference wrote nothing");
        }
        if (!node_gone()) return Fail("the node stayed");
        if (!signal_program(SIGCONT)) return Fail("the program could not go on");
        Settle();  // it takes in the events of the reference's round
        if (!program_round()) return Fail("the program wrote nothing after plugging");
        if (!node_gone()) return Fail("the node stayed");
        Settle();
    }
    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();

    SystemWindow w;
    w.Start();
    if (!SpinUntil([&] { return w.Status() == kNotDetected; })) return Fail("no first status");
    std::vector<double> plug_to_report, unplug_to_detached;
    for (int round = 0; round < kRounds; ++round) {
        Settle();
        const double ms = PlugToFirstReport(board);
        if (ms < 0) return Fail("no report after plugging");
        plug_to_report.push_back(ms);
        if (!SpinUntil([&] { return w.Status() == kDetected; })) return Fail("not detected");
        const auto unplugged_at = Clock::now();
        board.Command("unplug");
        if (!SpinUntil([&] { return w.Status() == kNotDetected; })) return Fail("not detached");
        unplug_to_detached.push_back(Ms(Clock::now() - unplugged_at));
    }
    const bool root = ::geteuid() == 0;
    const QString who = root ? QStringLiteral("root") : QStringLiteral("user, udevd");
    std::printf("[%s, %s] board plugged -> first report received by it (board's clock):\n",
                transport, qPrintable(who));
    std::printf("  program:   %s (rgb-led-control on its own)\n",
                qPrintable(Summary(program_plug)));
    std::printf("  window:    %s (the window in this test, which also paints)\n",
                qPrintable(Summary(plug_to_report)));
    std::printf("  reference: %s (a bare program watching /dev)\n",
                qPrintable(Summary(reference_plug)));
    std::printf("  ratio of medians: program %.2f, window %.2f\n",
                Median(program_plug) / Median(reference_plug),
                Median(plug_to_report) / Median(reference_plug));
    std::printf("  plugged -> node opened by the reference: %s\n",
                qPrintable(Summary(reference_openable)));
    std::printf("  node seen -> node opened by the reference%s: %s\n",
                root ? "" : " (udevd's hand-over)", qPrintable(Summary(handover)));
    std::printf("  node openable -> report, the program's plugs: %s\n",
                qPrintable(Summary(program_after_openable)));
    if (!program_open_after_openable.empty()) {
        std::printf("  node openable -> node opened by the program: %s\n",
                    qPrintable(Summary(program_open_after_openable)));
    }
    const QString id = QString("plug-%1-%2").arg(root ? "root" : "user", transport).toLower();
    if (root) {
        const double ratio = Median(program_plug) / Median(reference_plug);
        Goal(id,
             QString("plug -> report %1x the bare inotify program's (<= 1.2x)")
                 .arg(ratio, 0, 'f', 2),
             ratio <= 1.2);
    } else {
        // udevd's hand-over varies from plug to plug by more than the goal's margin: the
        // program is held to it plug by plug.
        const double after = Median(program_after_openable);
        Goal(id,
             QString("plug -> report %1 ms after udevd handed the node over, in the same plug "
                     "(<= 5 ms)")
                 .arg(after, 0, 'f', 1),
             after <= 5.0);
    }
    std::printf("[%s] board unplugged -> status shows detached: %s\n", transport,
                qPrintable(Summary(unplug_to_detached)));

    const qsizetype before_claim = board.Reports().size();
    board.Command("plug");
    if (!board.WaitForReports(before_claim + 1)) return Fail("no report after plugging");
    if (!SpinUntil([&] { return w.Status() == kDetected; })) return Fail("not detected");
    QTest::qWait(200);

    bool final_state_reached = true;
    std::vector<double> window_ms, bare_ms;
    std::vector<qsizetype> window_received, bare_received;
    for (int run = 0; run < kDrags; ++run) {
        qsizetype from = board.Lines().size();
        const auto start = Clock::now();
        w.StepSlider("trbRed", 255);
        w.StepSlider("trbRed", -255);
        WaitForQuiet(board, board.Reports().size(), 510);
        const Drag drag = Received(board, from, start);
        window_ms.push_back(drag.ms_to_last);
        window_received.push_back(drag.received);
        if (drag.last != w.ReportHex()) {
            std::printf("  window drag %d: last report %s, the window's state %s\n", run,
                        drag.last.constData(), w.ReportHex().constData());
            final_state_reached = false;
        }

        from = board.Lines().size();
        QProcess bench;
        bench.start(QStringLiteral(E2E_HIDAPI_WRITE_BENCH), {"510"});
        if (!bench.waitForFinished(60000) || bench.exitCode() != 0) {
            return Fail(bench.readAllStandardError().constData());
        }
        const QByteArray out = bench.readAllStandardOutput();
        const qsizetype at = out.indexOf("loop started at ");
        if (at < 0) return Fail("the hidapi loop printed no start");
        const Clock::time_point bench_start{std::chrono::nanoseconds(
            out.mid(at + 16, out.indexOf('\n', at) - at - 16).toLongLong())};
        WaitForQuiet(board, board.Reports().size(), 0);
        const Drag bare = Received(board, from, bench_start);
        bare_ms.push_back(bare.ms_to_last);
        bare_received.push_back(bare.received);
    }
    auto counts = [](const std::vector<qsizetype>& v) {
        QStringList each;
        for (qsizetype n : v) each << QString::number(n);
        return each.join(' ');
    };
    std::printf("[%s] 0->255->0 drag, auto-send on, 510 positions, %d runs:\n", transport, kDrags);
    std::printf("  window:      reports received %s; to the last one %s\n",
                qPrintable(counts(window_received)), qPrintable(Summary(window_ms)));
    std::printf("  hidapi loop: reports received %s; to the last one %s\n",
                qPrintable(counts(bare_received)), qPrintable(Summary(bare_ms)));
    std::printf("  ratio of medians (window / hidapi loop): %.2f; last report = final state: %s\n",
                Median(window_ms) / Median(bare_ms), final_state_reached ? "every run" : "NO");

    if (VirtualBoardProcess::Usb()) {
        board.Command("stall");
        board.WaitForLine("stalled");
        QProcess bench;
        bench.start(QStringLiteral(E2E_HIDAPI_WRITE_BENCH), {"6", "--each"});
        bench.waitForFinished(60000);
        board.Command("resume");
        std::printf("[USB] stalled board, a bare program's writes one after the other:\n");
        for (const QByteArray& line : bench.readAllStandardOutput().split('\n')) {
            if (line.startsWith("write ")) std::printf("  %s\n", line.constData());
        }
        board.WaitForLine("resumed");
        QTest::qWait(500);

        // The window on a stalled board, on request only (each blocked write takes ~5 s):
        // E2E_STALLED_CLICKS=N clicks N LED boxes and prints how long each click held the
        // UI thread and what the status bar said after it.
        const int clicks = qEnvironmentVariableIntValue("E2E_STALLED_CLICKS");
        if (clicks > 0) {
            const qsizetype before = board.Reports().size();
            board.Command("stall");
            board.WaitForLine("stalled");
            std::printf("[USB] stalled board, %d LED clicks in the window:\n", clicks);
            for (int n = 0; n < clicks; ++n) {
                const auto start = Clock::now();
                w.ClickLed(n);
                std::printf("  click %d: UI thread held %.1f ms; status \"%s\"\n", n + 1,
                            Ms(Clock::now() - start), qPrintable(w.Status()));
            }
            board.Command("resume");
            board.WaitForReports(before + clicks, 3000);
            QTest::qWait(500);
            std::printf("  resumed: the board received %lld of %d reports; last = window: %s\n",
                        static_cast<long long>(board.Reports().size() - before), clicks,
                        board.Reports().last() == w.ReportHex() ? "yes" : "no");
        }
    }
    // Idle with the board claimed: the board's reader and writer threads (those that end with
    // the window) should sleep through it.
    const std::map<int, unsigned long long> idle_from = ThreadWakeups();
    QTest::qWait(5000);
    const std::map<int, unsigned long long> idle_to = ThreadWakeups();
    w.Close();
    QDeadlineTimer gone(3000);
    std::map<int, unsigned long long> after = ThreadWakeups();
    while (after.size() + 2 > idle_to.size() && !gone.hasExpired()) {
        QTest::qWait(20);
        after = ThreadWakeups();
    }
    unsigned long long board_wakeups = 0, ui_wakeups = 0;
    int board_threads = 0;
    for (const auto& [tid, count] : idle_to) {
        const unsigned long long woke = idle_from.count(tid) ? count - idle_from.at(tid) : count;
        if (tid == getpid()) ui_wakeups = woke;
        if (!after.count(tid)) {
            ++board_threads;
            board_wakeups += woke;
        }
    }
    std::printf(
        "[%s] idle 5 s, board claimed: the board's %d threads woke %llu times (goal 0: "
        "%s); the UI thread, in this program's wait loop, %llu times\n",
        transport, board_threads, board_wakeups, board_wakeups == 0 ? "met" : "MISSED", ui_wakeups);
    board.Quit();
    // uhid drops reports its reader has not taken in time, the last one too; USB drops none.
    return final_state_reached || !VirtualBoardProcess::Usb() ? 0 : 1;
}
