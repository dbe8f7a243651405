// SPDX-License-Identifier: MIT
#include "quit_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

namespace ctl {

struct QuitSignals::State {
    int signal_fd = -1;
    int stop_fd = -1;  ///< readable once the object is destroyed
    std::function<void()> quit;
    const std::atomic<int>* status = nullptr;
    std::thread watcher;
};

namespace {

sigset_t QuitSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

/// Waits until @p fd_a or @p fd_b is readable, or @p timeout_ms runs out (-1: no limit).
/// Returns the readable one, or -1.
int WaitReadable(int fd_a, int fd_b, int timeout_ms) {
    pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        return (fds[1].revents != 0) ? fd_b : fd_a;
    }
}

bool TakeSignal(int signal_fd) {
    signalfd_siginfo info;
    return ::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

void Watch(const std::shared_ptr<QuitSignals::State>& state) {
    const int grace = static_cast<int>(QuitSignals::kGrace.count());
    if (WaitReadable(state->signal_fd, state->stop_fd, -1) != state->signal_fd) return;
    TakeSignal(state->signal_fd);
    state->quit();
    // The program ends by itself unless its thread is stuck, in a write to a full pipe say.
    if (WaitReadable(state->signal_fd, state->stop_fd, grace) == state->stop_fd) return;
    std::fflush(stderr);
    ::_exit(state->status->load());
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, const std::atomic<int>& status_if_interrupted)
    : state_(std::make_shared<State>()) {
    state_->quit = std::move(quit);
    state_->status = &status_if_interrupted;
    const sigset_t set = QuitSet();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    state_->signal_fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    state_->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->signal_fd < 0 || state_->stop_fd < 0) return;
    state_->watcher = std::thread(Watch, state_);
}

QuitSignals::~QuitSignals() {
    if (state_->watcher.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(state_->stop_fd, &one, sizeof one);
        state_->watcher.join();
    }
    if (state_->signal_fd >= 0) ::close(state_->signal_fd);
    if (state_->stop_fd >= 0) ::close(state_->stop_fd);
}

bool QuitSignals::Watching() const {
    return state_->watcher.joinable();
}

}  // namespace ctl
