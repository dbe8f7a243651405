// SPDX-License-Identifier: MIT
// PollEventLoop on Windows: no descriptors to poll, so the loop sleeps on a condition variable
// that Post() and Quit() signal, for at most the time to the next timer.
#include "board/poll_event_loop.h"

#include <chrono>

#include "board/poll_event_loop_source.h"

namespace board {

PollEventLoop::PollEventLoop() = default;

PollEventLoop::~PollEventLoop() = default;

void PollEventLoop::Wake() {
    {
        std::lock_guard lock(mutex_);
        wake_pending_ = true;
    }
    woken_.notify_one();
}

std::unique_ptr<Subscription> PollEventLoop::WatchReadable(int, std::function<void()>) {
    return nullptr;
}

void PollEventLoop::Run() {
    while (!quit_.exchange(false)) {
        std::erase_if(sources_, [](const auto& source) { return !source->active; });
        const int timeout = PollTimeout(Clock::now());
        {
            std::unique_lock lock(mutex_);
            const auto woken = [this] { return wake_pending_; };
            if (timeout < 0) {
                woken_.wait(lock, woken);
            } else {
                woken_.wait_for(lock, std::chrono::milliseconds(timeout), woken);
            }
            wake_pending_ = false;
        }
        RunPosted();
        RunDueTimers();
    }
}

}  // namespace board
