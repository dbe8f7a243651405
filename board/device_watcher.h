// SPDX-License-Identifier: MIT
// Tells the HID controller that the set of HID devices may have changed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "event_loop.h"

namespace board {

/// The device nodes that the events behind one notification named.
struct DeviceChanges {
    std::vector<std::string> added = {};  ///< nodes that appeared, or whose permissions may be new
    std::vector<std::string> removed = {};  ///< nodes that went
};

class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;

    /// Starts watching. @p on_changed then runs on @p loop's thread each time HID devices may
    /// have been added or removed. Returns false, and reports nothing, if watching cannot start.
    /// Loop thread only.
    virtual bool Start(EventLoop& loop, std::function<void()> on_changed) = 0;

    /// Stops watching; no call of on_changed follows. Safe to call when not started.
    virtual void Stop() = 0;

    /// During a call of on_changed: the nodes it is about, when the watcher knows them all;
    /// nothing when any device may have changed (events were lost, or the watcher only sees
    /// that something changed). Loop thread only.
    virtual std::optional<DeviceChanges> LastChanges() const { return std::nullopt; }
};

}  // namespace board
