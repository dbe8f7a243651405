// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM as a readable descriptor, for a poll loop.
#pragma once

namespace ctl {

/// Blocks SIGINT and SIGTERM in the calling thread, and in the threads it starts later, and
/// makes them readable on Fd(). Make it before any thread starts. The signals stay blocked
/// when it is destroyed: one that comes while the program ends (a second Ctrl-C, or `timeout`
/// signalling both the program and its group) must not kill it then and change its status.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// Readable once a signal is pending; -1 if the descriptor could not be made.
    int Fd() const { return fd_; }
    /// Takes the pending signals, so that Fd() is no longer readable.
    void Drain() const;

private:
    int fd_ = -1;
};

}  // namespace ctl
