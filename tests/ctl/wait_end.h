// SPDX-License-Identifier: MIT
// Waiting for a child process that a test forked, with a limit.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

/// Waits up to 10 s for @p pid to end; returns its wait status, or -1 (it is then killed).
inline int WaitEnd(pid_t pid) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}
