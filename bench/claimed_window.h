// SPDX-License-Identifier: MIT
// The real window shown on the in-memory board, with the board claimed and the first paint
// done: the starting point of the idle and input-flood benchmarks.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/sink_backend.h"
#include "ui/main_window.h"

namespace bench {

/// Runs the event loop for @p ms milliseconds.
inline void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ClaimedWindow {
    const std::shared_ptr<SinkBackend> shared_backend = std::make_shared<SinkBackend>();
    SinkBackend& backend = *shared_backend;
    QuietWatcher watcher;
    std::unique_ptr<TfrmMain> window;

    ClaimedWindow() {
        window = std::make_unique<TfrmMain>(shared_backend, watcher);
        window->show();
        RunEventLoopFor(500);
        if (window->ClaimedDevice() == nullptr || !window->ClaimedDevice()->HasReader()) {
            std::fprintf(stderr, "the window did not claim the in-memory board with a reader\n");
            std::exit(1);
        }
    }
};

}  // namespace bench
