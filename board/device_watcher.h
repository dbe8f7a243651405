// SPDX-License-Identifier: MIT
// Tells the HID controller that the set of HID devices may have changed.
#pragma once

#include <functional>

#include "event_loop.h"

namespace board {

class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;

    /// Starts watching. @p on_changed then runs on @p loop's thread each time HID devices may
    /// have been added or removed. Returns false, and reports nothing, if watching cannot start.
    /// Loop thread only.
    virtual bool Start(EventLoop& loop, std::function<void()> on_changed) = 0;

    /// Stops watching; no call of on_changed follows. Safe to call when not started.
    virtual void Stop() = 0;
};

}  // namespace board
