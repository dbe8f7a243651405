// SPDX-License-Identifier: MIT
// When the system's device notifications cannot start: HID devices coming and going, noticed by
// enumerating at a fixed interval.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "board/device_watcher.h"
#include "board/hid_backend.h"

namespace board {

/// Enumerates @p backend every @p interval and reports when the set of devices (by
/// HidDeviceInfo::Key(), so a device plugged in again on the same path counts as new)
/// differs from the previous enumeration.
class PollingWatcher final : public DeviceWatcher {
public:
    explicit PollingWatcher(HidBackend& backend,
                            std::chrono::milliseconds interval = std::chrono::seconds(1));

    /// Takes the devices present now as the starting set; always succeeds.
    bool Start(EventLoop& loop, std::function<void()> on_changed) override;
    void Stop() override;

private:
    std::set<std::string> CurrentKeys();
    void Poll();

    HidBackend& backend_;
    std::chrono::milliseconds interval_;
    std::set<std::string> known_;
    std::unique_ptr<Subscription> timer_;
    std::function<void()> on_changed_;
};

}  // namespace board
