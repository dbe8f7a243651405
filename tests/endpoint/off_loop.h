// SPDX-License-Identifier: MIT
// Blocking clients on threads of their own while the test's thread runs the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <future>

namespace endpoint_tests {

/// Runs @p work on a thread of its own while this thread runs the event loop; its result.
template <typename Work>
auto OffLoop(Work work) {
    auto done = std::async(std::launch::async, std::move(work));
    const QDeadlineTimer hang_guard(60000);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !hang_guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done.get();
}

}  // namespace endpoint_tests
