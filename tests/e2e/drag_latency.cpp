// SPDX-License-Identifier: MIT
// Input latency during a drag on a board that takes one report per 8 ms (slow 8): for each of
// the 510 positions of a 0 -> 255 -> 0 drag of trbRed, the time from the key event being
// queued to the slider's repaint, with auto-send on, against the same drag with auto-send off
// in the same run; and the drag's end to the board reading the final state (by the board's
// clock), beside one report sent alone to the idle board (auto-send off, Send clicked).
// Prints the figures; fails only when the board's last report is not the window's final state. USB
// boards only: a uhid board never makes a write wait.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "outcome_wait.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Notes when a widget was last painted.
class PaintClock final : public QObject {
public:
    int paints = 0;
    Clock::time_point last;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            last = Clock::now();
        }
        return false;
    }
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size()));
    return values[std::min(values.size() - 1, at)];
}

/// Milliseconds from each key event to the repaint it causes, over a 0 -> 255 -> 0 drag.
std::vector<double> Drag(SystemWindow& w, Clock::time_point* ended = nullptr) {
    QSlider* slider = w.Find<QSlider>("trbRed");
    PaintClock painted;
    slider->installEventFilter(&painted);
    std::vector<double> latencies;
    for (int step = 0; step < 2 * 255; ++step) {
        const Qt::Key key = step < 255 ? Qt::Key_Up : Qt::Key_Down;
        const int before = painted.paints;
        const Clock::time_point queued = Clock::now();
        QCoreApplication::postEvent(slider, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        while (painted.paints == before) QCoreApplication::processEvents();
        latencies.push_back(
            std::chrono::duration<double, std::milli>(painted.last - queued).count());
        QCoreApplication::postEvent(slider, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        QCoreApplication::processEvents();
    }
    slider->removeEventFilter(&painted);
    if (ended != nullptr) *ended = painted.last;
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (!VirtualBoardProcess::Usb()) {
        std::printf("drag_latency: USB boards only\n");
        return 77;
    }
    VirtualBoardProcess board;
    if (!board.Start()) return 1;
    SystemWindow w;
    w.Start();
    if (!QTest::qWaitFor([&] { return w.Status() == kDetected; }, kOutcomeWaitMs)) return 1;
    const qsizetype from = board.Lines().size();
    board.Command("slow 8");
    if (board.WaitForLine("slow 8", from) < 0) return 1;

    Clock::time_point drag_ended;
    const std::vector<double> sending = Drag(w, &drag_ended);
    const bool agree = QTest::qWaitFor(
        [&] { return !board.Reports().isEmpty() && board.Reports().last() == w.ReportHex(); },
        5000);
    const qsizetype reports = board.Reports().size();
    Clock::time_point final_at{};
    for (const VirtualBoardProcess::Line& line : board.Lines()) {
        if (line.text.startsWith("report ")) final_at = line.at;
    }
    const double end_to_board_ms =
        std::chrono::duration<double, std::milli>(final_at - drag_ended).count();
    w.Find<QCheckBox>("chbAuto")->click();
    const std::vector<double> quiet = Drag(w);

    // One report alone: Send clicked with nothing else on its way, five times.
    std::vector<double> alone_ms;
    for (int n = 0; n < 5; ++n) {
        QTest::qWait(200);  // whatever is still on its way lands first
        const qsizetype before = board.Lines().size();
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(w.Find<QWidget>("btnSend"), Qt::LeftButton);
        if (!board.WaitForReports(board.Reports().size() + 1, kOutcomeWaitMs)) return 1;
        for (qsizetype i = before; i < board.Lines().size(); ++i) {
            if (board.Lines()[i].text.startsWith("report ")) {
                alone_ms.push_back(
                    std::chrono::duration<double, std::milli>(board.Lines()[i].at - clicked)
                        .count());
                break;
            }
        }
    }

    std::printf("[USB, slow 8] 0->255->0 drag of trbRed, key event -> slider repaint:\n");
    std::printf(
        "  auto-send on:  median %.2f ms, p99 %.2f ms; the board received %lld reports, "
        "the last = final state: %s\n",
        Percentile(sending, 0.5), Percentile(sending, 0.99), static_cast<long long>(reports),
        agree ? "yes" : "NO");
    std::printf("  auto-send off: median %.2f ms, p99 %.2f ms\n", Percentile(quiet, 0.5),
                Percentile(quiet, 0.99));
    std::printf("  ratio on/off: median %.2f, p99 %.2f; target p99 <= 20 ms: %s\n",
                Percentile(sending, 0.5) / Percentile(quiet, 0.5),
                Percentile(sending, 0.99) / Percentile(quiet, 0.99),
                Percentile(sending, 0.99) <= 20.0 ? "met" : "MISSED");
    constexpr double kPeriodMs = 8.0;
    const double alone = Percentile(alone_ms, 0.5);
    std::printf(
        "  drag end (last repaint) -> final state read by the board: %.1f ms = %.2f board "
        "periods of %.0f ms; one report sent alone: median %.1f ms; ratio %.2f\n",
        end_to_board_ms, end_to_board_ms / kPeriodMs, kPeriodMs, alone, end_to_board_ms / alone);
    // No bound of its own: the figure must not grow from one version to the next.
    std::printf(
        "goal drag-slow-usb: drag end -> board %.1f ms, %.2fx one report sent alone (not worse "
        "than before): figure\n",
        end_to_board_ms, end_to_board_ms / alone);
    w.Close();
    board.Quit();
    return agree ? 0 : 1;
}
