// SPDX-License-Identifier: MIT
// One device watcher standing in for another that cannot start.
#pragma once

#include <memory>

#include "board/device_watcher.h"

namespace board {

/// Watches with @p primary, or with @p fallback when @p primary cannot start.
class FallbackWatcher final : public DeviceWatcher {
public:
    FallbackWatcher(std::unique_ptr<DeviceWatcher> primary,
                    std::unique_ptr<DeviceWatcher> fallback);

    /// Returns false only if neither watcher starts.
    bool Start(EventLoop& loop, std::function<void()> on_changed) override;
    void Stop() override;
    /// What the running watcher's events named.
    std::optional<DeviceChanges> LastChanges() const override;

    /// The watcher that runs: the primary, the fallback, or null while stopped.
    const DeviceWatcher* Active() const { return active_; }

private:
    std::unique_ptr<DeviceWatcher> primary_;
    std::unique_ptr<DeviceWatcher> fallback_;
    DeviceWatcher* active_ = nullptr;
};

}  // namespace board
