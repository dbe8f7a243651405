// SPDX-License-Identifier: MIT
// Waiting for another thread's work without timed sleeps.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <thread>

/// Polls @p done, running the event loop in between when @p run_events, until it holds.
/// The deadline only turns a hang into a failure; nothing here measures time.
template <typename Done>
bool WaitUntil(Done done, bool run_events = true) {
    const QDeadlineTimer hang_guard(30000);
    while (!done()) {
        if (hang_guard.hasExpired()) {
            return false;
        }
        if (run_events) {
            QCoreApplication::processEvents();
        }
        std::this_thread::yield();
    }
    return true;
}
