// SPDX-License-Identifier: MIT
// Runs rgb-led-ctl's event loop until an outcome is seen.
#pragma once

#include <chrono>
#include <functional>

#include "board/poll_event_loop.h"

namespace check {

/// Runs @p loop, looking at @p done every few milliseconds, until it is true or @p limit has
/// passed. Returns whether it became true.
inline bool RunUntil(board::PollEventLoop& loop, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (done()) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto tick = loop.Every(std::chrono::milliseconds(2), [&] {
        if (done() || std::chrono::steady_clock::now() > deadline) loop.Quit();
    });
    loop.Run();
    return done();
}

}  // namespace check
