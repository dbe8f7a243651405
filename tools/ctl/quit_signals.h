// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM as a readable descriptor, for a poll loop.
#pragma once

namespace ctl {

/// Blocks SIGINT and SIGTERM in the calling thread, and in the threads it starts later, and
/// makes them readable on Fd(). Make it before any thread starts. Restores the signal mask
/// when destroyed.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// Readable once a signal is pending; -1 if the descriptor could not be made.
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace ctl
