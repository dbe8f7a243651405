// SPDX-License-Identifier: MIT
// PollEventLoop on POSIX: poll(2) on the watched descriptors and an eventfd.
#include "board/poll_event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "board/poll_event_loop_source.h"

namespace board {

PollEventLoop::PollEventLoop() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollEventLoop::~PollEventLoop() {
    ::close(wake_fd_);
}

void PollEventLoop::Wake() {
    const std::uint64_t one = 1;
    // Fails only when the counter is about to overflow, and then the loop is woken anyway.
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

std::unique_ptr<Subscription> PollEventLoop::WatchReadable(int fd,
                                                           std::function<void()> on_readable) {
    auto source = std::make_shared<Source>();
    source->fd = fd;
    source->fn = std::move(on_readable);
    return Add(std::move(source));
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
        RunDueTimers();
    }
}

}  // namespace board
