// SPDX-License-Identifier: MIT
// A paced run of input reports for script mode, as firmware that reports its switch very often
// or a contact that bounces would send them: a flood (a fixed rate, the switch state
// pseudo-random per report or the same in all) or a bounce (changes spread evenly over a span,
// alternating from pressed). A run of at most one report a millisecond goes at the pace of a
// full-speed USB board, which sends at most one interrupt report a frame: no two reports less
// than a millisecond apart, however late the session wakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "virtual_device.h"

namespace virtual_board {

class InputRun {
public:
    using Clock = std::chrono::steady_clock;

    /// @p count reports at @p rate a second from now, all with the switch state @p steady
    /// (true: pressed) or, without it, each with a pseudo-random one.
    static InputRun Flood(int rate, int count, std::optional<bool> steady = std::nullopt,
                          Clock::time_point now = Clock::now());
    /// @p count changes spread evenly over @p span_ms milliseconds from now.
    static InputRun Bounce(int count, int span_ms, Clock::time_point now = Clock::now());

    /// Time until the next report is due, zero when one is due now.
    Clock::duration Timeout(Clock::time_point now = Clock::now()) const;

    /// Sends, through @p device, every report due by @p now. Each report's first byte is the
    /// switch state (0 pressed); with a report of four bytes or more, bytes 1-3 hold its number
    /// in the run (from 0, least significant first). Returns the line that tells of the run's
    /// end once the last report has gone ("flooded N in MS ms, last pressed"), or, with
    /// @p error set, the line that tells of a report that could not be sent, which ends the run.
    std::optional<std::string> SendDue(VirtualDevice& device, std::string& error,
                                       Clock::time_point now = Clock::now());

private:
    enum class Kind { Flood, Bounce };
    /// One frame of a full-speed USB bus.
    static constexpr Clock::duration kFrame = std::chrono::milliseconds(1);

    InputRun(Kind kind, int count, Clock::duration period, Clock::time_point start)
        : kind_(kind), count_(count), period_(period), start_(start), paced_(period >= kFrame) {}
    bool Pressed(int number);
    /// When the next report may go.
    Clock::time_point NextDue() const;

    Kind kind_;
    int count_;
    Clock::duration period_;  ///< between one report and the next
    Clock::time_point start_;
    bool paced_;  ///< at the wire's pace: a frame at least between two reports
    std::optional<Clock::time_point> last_sent_;
    int sent_ = 0;
    std::optional<bool> steady_;    ///< a flood's one state for all reports
    std::uint32_t random_ = 12345;  ///< otherwise its pseudo-random states
    bool last_pressed_ = false;
};

}  // namespace virtual_board
