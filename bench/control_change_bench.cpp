// SPDX-License-Identifier: MIT
// Time per slider step through the window's real handler, with auto-send on and a board
// claimed on an in-memory sink, against the same step with auto-send off and against a bare
// QSlider whose valueChanged has an empty slot; back-to-back (a burst within one frame) and
// with a repaint between steps (a drag).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "bench/bench_support.h"
#include "bench/sink_backend.h"
#include "ui/main_window.h"
#include "ui/widgets/level_slider.h"

namespace {

constexpr int kStepsPerRound = 20'000;
constexpr int kRounds = 15;

/// Position of step @p i of a 0→255→0 ramp: every step changes the value.
int RampValue(int i) {
    const int phase = i % 510;
    return phase < 255 ? phase + 1 : 509 - phase;
}

/// Nanoseconds per step, median of kRounds rounds of back-to-back steps (no event processing
/// between steps: a burst of changes within one frame).
double BurstNsPerStep(const std::function<void(int)>& step) {
    std::vector<double> rounds;
    int i = 0;
    for (int r = 0; r < kRounds; ++r) {
        QCoreApplication::processEvents();
        const std::int64_t t0 = bench::MonotonicNs();
        for (int k = 0; k < kStepsPerRound; ++k) {
            step(i++);
        }
        rounds.push_back(static_cast<double>(bench::MonotonicNs() - t0) / kStepsPerRound);
    }
    return bench::Median(rounds);
}

/// Nanoseconds per step when the window repaints between steps (as during a drag, where each
/// step follows a paint): events are processed untimed before each timed step.
struct PaintedTimes {
    double median_ns;
    double p99_ns;
};
/// One timed step; a function of its own so that a profiler can be told to look at it alone
/// (valgrind --tool=callgrind --toggle-collect='*TimedStep*').
[[gnu::noinline]] double TimedStep(const std::function<void(int)>& step, int i) {
    const std::int64_t t0 = bench::MonotonicNs();
    step(i);
    return static_cast<double>(bench::MonotonicNs() - t0);
}

PaintedTimes PaintedNsPerStep(const std::function<void(int)>& step, double clock_ns,
                              int kSteps = 3000) {
    std::vector<double> times;
    times.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        QCoreApplication::processEvents();
        times.push_back(TimedStep(step, i) - clock_ns);
    }
    return {bench::Median(times), bench::Percentile(times, 0.99)};
}

double ClockOverheadNs() {
    std::vector<double> samples;
    for (int i = 0; i < 10'000; ++i) {
        const std::int64_t t0 = bench::MonotonicNs();
        samples.push_back(static_cast<double>(bench::MonotonicNs() - t0));
    }
    return bench::Median(samples);
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "control change bench: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);

    const std::shared_ptr<bench::SinkBackend> shared_backend =
        std::make_shared<bench::SinkBackend>();
    bench::SinkBackend& backend = *shared_backend;
    bench::QuietWatcher watcher;
    TfrmMain window(shared_backend, watcher);
    window.show();
    if (!WaitFor([&] { return window.ClaimedDevice() != nullptr && window.isVisible(); }, 5000)) {
        Fail("the window did not claim the in-memory board");
    }
    auto* trbRed = window.findChild<QSlider*>(QStringLiteral("trbRed"));
    auto* lblR = window.findChild<QLabel*>(QStringLiteral("lblR"));
    auto* chbAuto = window.findChild<QCheckBox*>(QStringLiteral("chbAuto"));
    if (trbRed == nullptr || lblR == nullptr || chbAuto == nullptr) {
        Fail("the window has no trbRed, lblR or chbAuto");
    }
    if (!chbAuto->isChecked()) {
        Fail("auto-send is off at start-up");
    }

    // Bare references, shown like the window: a QSlider and our LevelSlider, each with an
    // empty slot, and a QLabel standing where lblR stands.
    QWidget bare_window;
    auto* bare_slider = new QSlider(Qt::Vertical, &bare_window);
    bare_slider->setRange(0, 255);
    bare_slider->setGeometry(10, 10, 56, 264);
    auto* level_slider = new LevelSlider(&bare_window);
    level_slider->setGeometry(80, 10, 56, 264);
    auto* bare_label = new QLabel(&bare_window);
    bare_label->setGeometry(150, 10, 28, 20);
    QObject receiver;
    QObject::connect(bare_slider, &QSlider::valueChanged, &receiver, [](int) {});
    QObject::connect(level_slider, &QSlider::valueChanged, &receiver, [](int) {});
    bare_window.resize(200, 300);
    bare_window.show();
    WaitFor([&] { return bare_window.isVisible(); }, 2000);

    board::HidDevice* const device = window.ClaimedDevice();
    const board::ControlReport::Bytes report = window.Report().bytes();

    const std::function<void(int)> window_step = [&](int i) { trbRed->setValue(RampValue(i)); };
    const std::function<void(int)> bare_step = [&](int i) { bare_slider->setValue(RampValue(i)); };
    const std::function<void(int)> level_step = [&](int i) {
        level_slider->setValue(RampValue(i));
    };
    const std::function<void(int)> label_step = [&](int i) {
        bare_label->setText(
            QStringLiteral("0x") +
            QStringLiteral("%1").arg(RampValue(i), 2, 16, QLatin1Char('0')).toUpper());
    };
    // The same label update from a table of the 256 texts built once: no formatting and no
    // allocation per step, only QLabel::setText of a shared string.
    std::vector<QString> hex_texts;
    for (int p = 0; p < 256; ++p) {
        hex_texts.push_back(QStringLiteral("0x") +
                            QStringLiteral("%1").arg(p, 2, 16, QLatin1Char('0')).toUpper());
    }
    const std::function<void(int)> table_label_step = [&](int i) {
        bare_label->setText(hex_texts[static_cast<std::size_t>(RampValue(i))]);
    };
    const std::function<void(int)> write_step = [&](int) {
        device->SubmitOutputReport(report.data(), report.size());
    };
    // The writer writes on its own thread; a report handed over while one is being written
    // waits, and the newest replaces it.
    const auto writes_done = [&] {
        if (!WaitFor([&] { return !device->WritePending(); }, 5000)) {
            Fail("the writer did not finish");
        }
    };

    const std::uint64_t writes_before = backend.Writes();
    const double window_ns = BurstNsPerStep(window_step);
    writes_done();
    const std::uint64_t window_writes = backend.Writes() - writes_before;
    const bool burst_last_written = backend.LastWrite()[6] == trbRed->value();
    const double bare_ns = BurstNsPerStep(bare_step);
    const double level_ns = BurstNsPerStep(level_step);
    const double label_ns = BurstNsPerStep(label_step);
    const double table_label_ns = BurstNsPerStep(table_label_step);
    const double write_ns = BurstNsPerStep(write_step);
    writes_done();

    const double clock_ns = ClockOverheadNs();
    const std::uint64_t painted_before = backend.Writes();
    const PaintedTimes window_painted = PaintedNsPerStep(window_step, clock_ns);
    writes_done();
    const std::uint64_t painted_writes = backend.Writes() - painted_before;
    const PaintedTimes bare_painted = PaintedNsPerStep(bare_step, clock_ns);

    // The same steps with auto-send off: what a change costs the window without handing a
    // report over. On and off alternate in rounds, so that a change in the machine's load
    // falls on both.
    std::vector<double> on_rounds, off_rounds, painted_on_rounds, painted_off_rounds;
    const auto set_auto = [&](bool on) {
        if (chbAuto->isChecked() != on) chbAuto->click();
        QCoreApplication::processEvents();
        writes_done();
    };
    for (int r = 0; r < 3; ++r) {
        set_auto(true);
        on_rounds.push_back(BurstNsPerStep(window_step));
        painted_on_rounds.push_back(PaintedNsPerStep(window_step, clock_ns, 1000).median_ns);
        set_auto(false);
        off_rounds.push_back(BurstNsPerStep(window_step));
        painted_off_rounds.push_back(PaintedNsPerStep(window_step, clock_ns, 1000).median_ns);
    }
    set_auto(true);
    const double on_ns = bench::Median(on_rounds);
    const double off_ns = bench::Median(off_rounds);
    const double painted_on_ns = bench::Median(painted_on_rounds);
    const double painted_off_ns = bench::Median(painted_off_rounds);

    // At most one write per step; steps that came while a write was in progress collapse into
    // the newest, so the last step must have reached the sink, carrying the slider's position
    // at offset 6.
    const std::uint64_t burst_steps = std::uint64_t{kRounds} * kStepsPerRound;
    if (window_writes == 0 || window_writes > burst_steps || painted_writes == 0 ||
        painted_writes > 3000 || !burst_last_written) {
        std::fprintf(stderr, "writes: %llu of %llu (burst), %llu of 3000 (painted)\n",
                     static_cast<unsigned long long>(window_writes),
                     static_cast<unsigned long long>(burst_steps),
                     static_cast<unsigned long long>(painted_writes));
        Fail("more writes than steps, or the last step was not written");
    }
    if (backend.LastWrite()[6] != trbRed->value() ||
        lblR->text() != QStringLiteral("0x") + QString::number(trbRed->value(), 16)
                                                   .rightJustified(2, QLatin1Char('0'))
                                                   .toUpper()) {
        std::fprintf(stderr, "slider %d, written %d, lblR %s\n", trbRed->value(),
                     backend.LastWrite()[6], qPrintable(lblR->text()));
        Fail("the last write or lblR does not match the slider");
    }

    const double us = 1e-3;
    std::printf("== Per control change (trbRed step, auto-send on, board claimed, sink write)\n");
    std::printf("  back-to-back steps, median of %d rounds of %d:\n", kRounds, kStepsPerRound);
    std::printf("    window trbRed step, handler + write    %8.3f us/change\n", window_ns * us);
    std::printf("    bare QSlider::setValue, empty slot     %8.3f us   ratio window/bare %6.2f\n",
                bare_ns * us, window_ns / bare_ns);
    std::printf("    parts: LevelSlider::setValue, empty slot  %8.3f us\n", level_ns * us);
    std::printf("           lblR text: format + QLabel::setText %8.3f us\n", label_ns * us);
    std::printf("           lblR text from a 256-entry table      %8.3f us\n", table_label_ns * us);
    std::printf("           HidDevice::SubmitOutputReport       %8.3f us\n", write_ns * us);
    std::printf("    writes: %llu for %llu back-to-back steps, %llu for 3000 painted steps\n",
                static_cast<unsigned long long>(window_writes),
                static_cast<unsigned long long>(burst_steps),
                static_cast<unsigned long long>(painted_writes));
    std::printf("  one repaint between steps (untimed), 3000 steps, clock %.0f ns removed:\n",
                clock_ns);
    std::printf("    window trbRed step   median %8.3f us  p99 %8.3f us\n",
                window_painted.median_ns * us, window_painted.p99_ns * us);
    std::printf("    bare QSlider step    median %8.3f us  p99 %8.3f us   ratio (median) %6.2f\n",
                bare_painted.median_ns * us, bare_painted.p99_ns * us,
                window_painted.median_ns / bare_painted.median_ns);
    std::printf("  auto-send on against off, the same trbRed steps, 3 alternating rounds:\n");
    std::printf("    back-to-back  on %8.3f us  off %8.3f us   hand-over %8.3f us/change\n",
                on_ns * us, off_ns * us, (on_ns - off_ns) * us);
    std::printf("    painted       on %8.3f us  off %8.3f us   ratio on/off %6.2f\n",
                painted_on_ns * us, painted_off_ns * us, painted_on_ns / painted_off_ns);
    bench::PrintRatioGoal("step-painted", painted_on_ns, painted_off_ns,
                          "a painted step with auto-send on, of the same step with it off", 1.5);
    char what[160];
    std::snprintf(what, sizeof what,
                  "hand-over of a back-to-back step %.3f us (auto-send on - off; <= 1 us)",
                  (on_ns - off_ns) * us);
    bench::PrintGoal("step-back-to-back", what, on_ns - off_ns <= 1000);
    return 0;
}
