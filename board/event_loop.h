// SPDX-License-Identifier: MIT
// The thread that runs the program's logic, as seen from the board link.
// The window's toolkit implements it; the board link never starts an event loop of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace board {

/// A registration that ends when it is destroyed (a watched descriptor, a repeating timer).
class Subscription {
public:
    virtual ~Subscription() = default;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;

    /// Queues @p fn to run later on the loop's thread. Thread-safe; never runs @p fn inline.
    /// Queued functions that have not run when the loop goes away are dropped.
    virtual void Post(std::function<void()> fn) = 0;

    /// Loop thread only. Queues @p fn as Post() does; destroying the returned subscription
    /// before @p fn has run drops it.
    std::unique_ptr<Subscription> PostCancellable(std::function<void()> fn);

    /// Loop thread only. Calls @p on_readable on the loop's thread each time the POSIX file
    /// descriptor @p fd is readable, until the returned subscription is destroyed.
    /// Where the system has no such descriptors to wait on (Windows), the loop returns null and
    /// never calls @p on_readable: a source of events there runs a thread of its own and
    /// Post()s what it learns.
    virtual std::unique_ptr<Subscription> WatchReadable(int fd,
                                                        std::function<void()> on_readable) = 0;

    /// Loop thread only. Calls @p on_tick on the loop's thread every @p interval, until the
    /// returned subscription is destroyed.
    virtual std::unique_ptr<Subscription> Every(std::chrono::milliseconds interval,
                                                std::function<void()> on_tick) = 0;
};

}  // namespace board
