// SPDX-License-Identifier: MIT
#include "poll_event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace ctl {

struct PollEventLoop::Source {
    int fd = -1;  // -1 for a timer
    std::chrono::milliseconds interval{0};
    Clock::time_point due{};
    std::function<void()> fn;
    bool active = true;  // cleared by the subscription; the loop drops the source then
};

namespace {

/// Ends a source's registration. It holds no pointer to the loop, so it may outlive it.
class SourceSubscription final : public board::Subscription {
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

PollEventLoop::PollEventLoop() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollEventLoop::~PollEventLoop() {
    ::close(wake_fd_);
}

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

void PollEventLoop::Wake() {
    const std::uint64_t one = 1;
    // Fails only when the counter is about to overflow, and then the loop is woken anyway.
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

std::unique_ptr<board::Subscription> PollEventLoop::WatchReadable(
    int fd, std::function<void()> on_readable) {
    auto source = std::make_shared<Source>();
    source->fd = fd;
    source->fn = std::move(on_readable);
    sources_.push_back(source);
    return std::make_unique<SourceSubscription>(std::move(source));
}

std::unique_ptr<board::Subscription> PollEventLoop::Every(std::chrono::milliseconds interval,
                                                          std::function<void()> on_tick) {
    auto source = std::make_shared<Source>();
    source->interval = std::max(interval, std::chrono::milliseconds{0});
    source->due = Clock::now() + source->interval;
    source->fn = std::move(on_tick);
    sources_.push_back(source);
    return std::make_unique<SourceSubscription>(std::move(source));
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

void PollEventLoop::Run() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Source>> polled;
    while (!quit_.exchange(false)) {
        std::erase_if(sources_, [](const auto& source) { return !source->active; });
        fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
        polled.clear();
        for (const auto& source : sources_) {
            if (source->fd < 0) continue;
            fds.push_back(pollfd{source->fd, POLLIN, 0});
            polled.push_back(source);
        }
        const int ready = ::poll(fds.data(), fds.size(), PollTimeout(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }

        if (ready > 0 && fds[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        RunPosted();
        // A callback may end any registration, its own included: each is looked at again
        // just before it runs, and the source keeps its function alive while it runs.
        for (std::size_t i = 0; ready > 0 && i < polled.size() && !quit_; ++i) {
            const std::shared_ptr<Source>& source = polled[i];
            if (fds[i + 1].revents & POLLNVAL) {
                source->active = false;  // closed under us: nothing left to watch
            } else if (fds[i + 1].revents != 0 && source->active) {
                source->fn();
            }
        }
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
}

}  // namespace ctl
