// SPDX-License-Identifier: MIT
// HID devices coming and going, from Windows' device notifications.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "board/device_watcher.h"

namespace board {

/// Registers for the HID device interface class's arrivals and removals
/// (RegisterDeviceNotification) on a message-only window, which a thread of its own owns and
/// pumps; each arrival or removal is Post()ed to the event loop as one call of on_changed.
/// Needs no display.
class DeviceNotificationWatcher final : public DeviceWatcher {
public:
    DeviceNotificationWatcher();
    ~DeviceNotificationWatcher() override;
    DeviceNotificationWatcher(const DeviceNotificationWatcher&) = delete;
    DeviceNotificationWatcher& operator=(const DeviceNotificationWatcher&) = delete;

    /// Returns false when the window or the registration cannot be made. Starting again
    /// registers again.
    bool Start(EventLoop& loop, std::function<void()> on_changed) override;
    /// Unregisters and ends the window's thread; waits for it.
    void Stop() override;

    struct Window;  // the message-only window and its thread's state

private:
    std::unique_ptr<Window> window_;
    std::thread thread_;
    /// Shared with the posted calls, which run only while it is true. Loop thread only.
    std::shared_ptr<bool> wanted_;
};

}  // namespace board
