// SPDX-License-Identifier: MIT
// A device watcher that reports a change whenever a test says so.
#pragma once

#include "board/device_watcher.h"

namespace fakes {

class FakeDeviceWatcher final : public board::DeviceWatcher {
public:
    bool Start(board::EventLoop& loop, std::function<void()> on_changed) override;
    void Stop() override;

    /// Queues one "devices changed" notification on the loop, as a system event would arrive;
    /// with @p changes, one that names the nodes it is about.
    void Notify();
    void Notify(board::DeviceChanges changes);
    std::optional<board::DeviceChanges> LastChanges() const override { return last_changes_; }
    /// Runs one notification at once, inside whatever the loop's thread is doing now (a
    /// handler, a write): for tests of notifications that overlap other work. Loop thread only.
    void NotifyNow();
    bool started() const { return loop_ != nullptr; }
    /// Whether every notification queued by Notify() has run. Loop thread only.
    bool AllHandled() const { return handled_ == queued_; }

private:
    int queued_ = 0;
    int handled_ = 0;
    board::EventLoop* loop_ = nullptr;
    std::function<void()> on_changed_;
    std::optional<board::DeviceChanges> last_changes_;
};

}  // namespace fakes
