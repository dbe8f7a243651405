// SPDX-License-Identifier: MIT
// Child of the start-up benchmark: a bare Qt Widgets window with one label, which shows and
// quits. The label makes it pay for font set-up and text drawing as any window with text does.
// Prints when its event loop first ran and when the window was first painted.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "bench/bench_support.h"
#include "bench/first_paint.h"

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    bool ran = false;
    bool painted = false;
    const auto quit_when_done = [&] {
        if (ran && painted) {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    };

    QWidget window;
    QLabel label(QStringLiteral("RGB Demo Board not Detected"), &window);
    label.move(8, 8);
    bench::FirstPaint first_paint(&window, [&] {
        std::printf("painted_ns=%lld\n", static_cast<long long>(bench::MonotonicNs()));
        painted = true;
        quit_when_done();
    });
    window.show();
    QTimer::singleShot(0, &app, [&] {
        std::printf("first_turn_ns=%lld\n", static_cast<long long>(bench::MonotonicNs()));
        ran = true;
        quit_when_done();
    });
    QTimer::singleShot(5000, &app, [] { std::exit(3); });
    return QApplication::exec();
}
