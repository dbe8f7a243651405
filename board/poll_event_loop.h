// SPDX-License-Identifier: MIT
// The board link's EventLoop for a program without Qt (rgb-led-ctl, the plain tests): poll(2) on
// the calling thread (a condition variable on Windows, which has no descriptors to poll). The
// waiting is each system's (linux/poll_event_loop.cpp, windows/poll_event_loop.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "event_loop.h"

namespace board {

/// Runs posted calls, readable descriptors and repeating timers on the thread that calls Run().
/// Post() and Quit() may be called from any thread: an eventfd wakes the poll. Everything else
/// belongs to the loop's thread. Calls still queued when the loop is destroyed are dropped.
/// On Windows there are no descriptors: WatchReadable() returns null, and a condition
/// variable stands in for the eventfd.
class PollEventLoop final : public EventLoop {
public:
    /// Throws std::system_error when the eventfd cannot be made.
    PollEventLoop();
    ~PollEventLoop() override;
    PollEventLoop(const PollEventLoop&) = delete;
    PollEventLoop& operator=(const PollEventLoop&) = delete;

    void Post(std::function<void()> fn) override;
    std::unique_ptr<Subscription> WatchReadable(int fd, std::function<void()> on_readable) override;
    std::unique_ptr<Subscription> Every(std::chrono::milliseconds interval,
                                        std::function<void()> on_tick) override;

    /// Dispatches until Quit(). Returns at once if Quit() was called before; a later Run()
    /// then runs again.
    void Run();
    /// Makes Run() return once the callback running now, if any, has returned. Thread-safe.
    void Quit();

    struct Source;  // one watched descriptor or timer

private:
    using Clock = std::chrono::steady_clock;

    void Wake();
    void RunPosted();
    /// Runs the timers that are due, each rescheduled from now first.
    void RunDueTimers();
    /// Milliseconds until the next timer is due, -1 when there is none.
    int PollTimeout(Clock::time_point now) const;
    std::unique_ptr<Subscription> Add(std::shared_ptr<Source> source);

    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
#ifdef _WIN32
    std::condition_variable woken_;
    bool wake_pending_ = false;  // guarded by mutex_
#else
    int wake_fd_ = -1;
#endif
    std::vector<std::shared_ptr<Source>> sources_;  // loop thread only
};

}  // namespace board
