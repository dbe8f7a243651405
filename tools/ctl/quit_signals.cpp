// SPDX-License-Identifier: MIT
#include "quit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ctl {
namespace {

sigset_t QuitSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

QuitSignals::QuitSignals() {
    const sigset_t set = QuitSet();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
        fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
}

QuitSignals::~QuitSignals() {
    if (fd_ >= 0) ::close(fd_);
}

void QuitSignals::Drain() const {
    signalfd_siginfo info;
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
}

}  // namespace ctl
