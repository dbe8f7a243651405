// SPDX-License-Identifier: MIT
// Child of the start-up benchmark: the real window on an in-memory board. Prints when the
// first report was written and when the window was first painted, then quits.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "bench/bench_support.h"
#include "bench/first_paint.h"
#include "bench/sink_backend.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    bool written = false;
    bool painted = false;
    const auto quit_when_done = [&] {
        if (written && painted) {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    };

    const std::shared_ptr<bench::SinkBackend> shared_backend =
        std::make_shared<bench::SinkBackend>();
    bench::SinkBackend& backend = *shared_backend;
    backend.SetOnFirstWrite([&] {  // on the writer's thread
        std::printf("first_write_ns=%lld\n", static_cast<long long>(bench::MonotonicNs()));
        QMetaObject::invokeMethod(
            &app,
            [&] {
                written = true;
                quit_when_done();
            },
            Qt::QueuedConnection);
    });
    bench::QuietWatcher watcher;
    TfrmMain frmMain(shared_backend, watcher);
    bench::FirstPaint first_paint(&frmMain, [&] {
        std::printf("painted_ns=%lld\n", static_cast<long long>(bench::MonotonicNs()));
        painted = true;
        quit_when_done();
    });
    frmMain.show();
    QTimer::singleShot(5000, &app, [] { std::exit(3); });
    return QApplication::exec();
}
