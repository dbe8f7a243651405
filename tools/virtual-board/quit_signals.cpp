// SPDX-License-Identifier: MIT
#include "quit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace virtual_board {

QuitSignals::QuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    // Writing to a closed output pipe must end in an error return, not a silent death.
    signal(SIGPIPE, SIG_IGN);
}

QuitSignals::~QuitSignals() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace virtual_board
