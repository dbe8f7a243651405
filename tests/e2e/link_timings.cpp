// SPDX-License-Identifier: MIT
// Figures of the board link in the guest, from one run: board plugged -> first report
// received by it; board unplugged -> window shows detached; reports/s written during a
// 0 -> 255 -> 0 drag of a slider with auto-send on, next to a plain hidapi write loop to
// the same virtual board. Prints the figures; fails only when the link itself fails.
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QString Summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    QStringList each;
    for (double v : values) each << QString::number(v, 'f', 1);
    return QString("median %1 ms (min %2, max %3; %4)")
        .arg(values[values.size() / 2], 0, 'f', 1)
        .arg(values.front(), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1)
        .arg(each.join(' '));
}

int Fail(const char* what) {
    std::fprintf(stderr, "link_timings: %s\n", what);
    return 1;
}

/// Waits with the event loop spinning tightly, so that the moment is caught to the ms.
template <typename Predicate>
bool SpinUntil(Predicate done, int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SystemWindow w;
    w.Start();
    VirtualBoardProcess board;
    if (!board.Start({"--unplugged"})) return Fail("the virtual board did not start");
    if (!SpinUntil([&] { return w.Status() == kNotDetected; })) return Fail("no first status");

    std::vector<double> plug_to_report, unplug_to_detached;
    for (int round = 0; round < kRounds; ++round) {
        const qsizetype reports_before = board.Reports().size();
        const qsizetype lines_before = board.Lines().size();
        const auto plugged_at = Clock::now();
        board.Command("plug");
        if (!board.WaitForReports(reports_before + 1)) return Fail("no report after plugging");
        for (qsizetype i = lines_before; i < board.Lines().size(); ++i) {
            if (board.Lines()[i].text.startsWith("report ")) {
                plug_to_report.push_back(Ms(board.Lines()[i].received - plugged_at));
                break;
            }
        }
        if (!SpinUntil([&] { return w.Status() == kDetected; })) return Fail("not detected");

        const auto unplugged_at = Clock::now();
        board.Command("unplug");
        if (!SpinUntil([&] { return w.Status() == kNotDetected; })) return Fail("not detached");
        unplug_to_detached.push_back(Ms(Clock::now() - unplugged_at));
    }
    std::printf("board plugged -> first report received by it: %s\n",
                qPrintable(Summary(plug_to_report)));
    std::printf("board unplugged -> status shows detached:     %s\n",
                qPrintable(Summary(unplug_to_detached)));

    const qsizetype before_claim = board.Reports().size();
    board.Command("plug");
    if (!board.WaitForReports(before_claim + 1)) return Fail("no report after plugging");
    if (!SpinUntil([&] { return w.Status() == kDetected; })) return Fail("not detected");
    const qsizetype before_drag = board.Reports().size();
    const auto drag_start = Clock::now();
    w.StepSlider("trbRed", 255);
    w.StepSlider("trbRed", -255);
    const double drag_ms = Ms(Clock::now() - drag_start);
    board.WaitForReports(before_drag + 510, 5000);
    const qsizetype drag_received = board.Reports().size() - before_drag;
    std::printf(
        "0->255->0 drag, auto-send on: 510 positions in %.1f ms: %.0f reports/s "
        "written by the program, %lld received by the board\n",
        drag_ms, 510 * 1000.0 / drag_ms, static_cast<long long>(drag_received));

    const qsizetype before_bench = board.Reports().size();
    QProcess bench;
    bench.start(QStringLiteral(E2E_HIDAPI_WRITE_BENCH), {"510"});
    if (!bench.waitForFinished(60000) || bench.exitCode() != 0) {
        return Fail(bench.readAllStandardError().constData());
    }
    board.WaitForReports(before_bench + 510, 5000);
    std::printf("%s", bench.readAllStandardOutput().constData());
    std::printf("  %lld received by the board\n",
                static_cast<long long>(board.Reports().size() - before_bench));
    w.Close();
    board.Quit();
    return drag_received > 0 ? 0 : 1;
}
