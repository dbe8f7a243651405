// SPDX-License-Identifier: MIT
// Ending the program on the quit signals (SIGINT, SIGTERM; Ctrl-C), even while its output is
// blocked. The POSIX variant is quit_signals.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ctl {

/// Watches for the quit signals on a thread of its own. On the first one it calls @p quit
/// there (which must be thread-safe: board::PollEventLoop::Quit), and if the program has not
/// destroyed this object kGrace later, because its thread is stuck writing to an output that
/// nobody reads, or when a second signal comes, it ends the process at once with the status
/// in @p status_if_interrupted. Make it before any other thread starts: they inherit the
/// signals' mask. The signals stay blocked when it is destroyed: one that comes while the
/// program ends (a second Ctrl-C, or `timeout` signalling both the program and its group)
/// must not kill it then and change its status.
class QuitSignals {
public:
    static constexpr std::chrono::milliseconds kGrace{50};

    QuitSignals(std::function<void()> quit, const std::atomic<int>& status_if_interrupted);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// Whether the signals are being watched (false when the system refused).
    bool Watching() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ctl
