// SPDX-License-Identifier: MIT
// Runs the board link's callbacks on the window's thread through the Qt event loop.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

#include "board/event_loop.h"

/// The board link's EventLoop on a Qt thread: posts are queued calls on the thread of
/// @p context, descriptors are watched with QSocketNotifier, repeating timers are QTimers.
/// Queued calls still pending when the loop is destroyed are dropped.
class QtEventLoop final : public QObject, public board::EventLoop {
    Q_OBJECT
public:
    explicit QtEventLoop(QObject* parent = nullptr);

    void Post(std::function<void()> fn) override;
    std::unique_ptr<board::Subscription> WatchReadable(int fd,
                                                       std::function<void()> on_readable) override;
    std::unique_ptr<board::Subscription> Every(std::chrono::milliseconds interval,
                                               std::function<void()> on_tick) override;

protected:
    /// Runs the oldest posted call: one posted event per call, so calls keep their order among
    /// the thread's other events.
    void customEvent(QEvent* event) override;

private:
    // Posted calls wait here rather than inside Qt's event: what a poster hands over is then
    // published under a lock every thread checker can see, not only inside Qt's own queue.
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
};
