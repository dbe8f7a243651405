// SPDX-License-Identifier: MIT
// One registration of PollEventLoop: shared by the loop's platform parts.
#pragma once

#include "poll_event_loop.h"

namespace board {

struct PollEventLoop::Source {
    int fd = -1;  // -1 for a timer
    std::chrono::milliseconds interval{0};
    Clock::time_point due{};
    std::function<void()> fn;
    bool active = true;  // cleared by the subscription; the loop drops the source then
};

}  // namespace board
