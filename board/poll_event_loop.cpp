// SPDX-License-Identifier: MIT
// The parts of PollEventLoop that do not depend on how the loop waits.
#include "poll_event_loop.h"

#include <algorithm>

#include "poll_event_loop_source.h"

namespace board {
namespace {

/// Ends a source's registration. It holds no pointer to the loop, so it may outlive it.
class SourceSubscription final : public Subscription {
public:
    explicit SourceSubscription(std::shared_ptr<PollEventLoop::Source> source)
        : source_(std::move(source)) {}
    ~SourceSubscription() override { source_->active = false; }
    SourceSubscription(const SourceSubscription&) = delete;
    SourceSubscription& operator=(const SourceSubscription&) = delete;

private:
    std::shared_ptr<PollEventLoop::Source> source_;
};

}  // namespace

void PollEventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    Wake();
}

void PollEventLoop::Quit() {
    quit_ = true;
    Wake();
}

std::unique_ptr<Subscription> PollEventLoop::Add(std::shared_ptr<Source> source) {
    sources_.push_back(source);
    return std::make_unique<SourceSubscription>(std::move(source));
}

std::unique_ptr<Subscription> PollEventLoop::Every(std::chrono::milliseconds interval,
                                                   std::function<void()> on_tick) {
    auto source = std::make_shared<Source>();
    source->interval = std::max(interval, std::chrono::milliseconds{0});
    source->due = Clock::now() + source->interval;
    source->fn = std::move(on_tick);
    return Add(std::move(source));
}

int PollEventLoop::PollTimeout(Clock::time_point now) const {
    int timeout = -1;
    for (const auto& source : sources_) {
        if (source->fd >= 0 || !source->active) continue;
        // Rounded up, so that a timer is never polled for too early and spun on.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(source->due - now).count();
        const int ms = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 1 << 30));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    return timeout;
}

void PollEventLoop::RunPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
    }
    while (!batch.empty() && !quit_) {
        std::function<void()> fn = std::move(batch.front());
        batch.pop_front();
        fn();
    }
    if (!batch.empty()) {
        // Quit() came in the middle: keep the rest, in order, ahead of later posts.
        std::lock_guard lock(mutex_);
        posted_.insert(posted_.begin(), std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
    }
}

void PollEventLoop::RunDueTimers() {
    const Clock::time_point now = Clock::now();
    const std::vector<std::shared_ptr<Source>> timers = sources_;
    for (const auto& source : timers) {
        if (quit_) break;
        if (source->fd >= 0 || !source->active || source->due > now) continue;
        // The next tick counts from now: a late loop does not fire a burst to catch up.
        source->due = now + source->interval;
        source->fn();
    }
}

}  // namespace board
