// SPDX-License-Identifier: MIT
// The backend and device watcher for the system the program runs on.
#pragma once

#include <memory>

#include "device_watcher.h"
#include "hid_backend.h"

namespace board {

/// Watches with @p primary, or with @p fallback when @p primary cannot start.
class FallbackWatcher final : public DeviceWatcher {
public:
    FallbackWatcher(std::unique_ptr<DeviceWatcher> primary,
                    std::unique_ptr<DeviceWatcher> fallback);

    /// Returns false only if neither watcher starts.
    bool Start(EventLoop& loop, std::function<void()> on_changed) override;
    void Stop() override;

private:
    std::unique_ptr<DeviceWatcher> primary_;
    std::unique_ptr<DeviceWatcher> fallback_;
    DeviceWatcher* active_ = nullptr;
};

/// The system's HID backend: hidapi.
std::unique_ptr<HidBackend> MakeSystemBackend();

/// On Linux the udev monitor, falling back to polling @p backend when the monitor cannot start;
/// elsewhere polling. @p backend must outlive the watcher.
std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend);

}  // namespace board
