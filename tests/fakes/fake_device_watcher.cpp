// SPDX-License-Identifier: MIT
#include "fake_device_watcher.h"

#include <memory>

namespace fakes {

bool FakeDeviceWatcher::Start(board::EventLoop& loop, std::function<void()> on_changed) {
    loop_ = &loop;
    on_changed_ = std::move(on_changed);
    return true;
}

void FakeDeviceWatcher::Stop() {
    loop_ = nullptr;
    on_changed_ = nullptr;
}

void FakeDeviceWatcher::Notify() {
    if (loop_ == nullptr) {
        return;
    }
    ++queued_;
    loop_->Post([this] {
        if (on_changed_) {
            on_changed_();
        }
        ++handled_;
    });
}

void FakeDeviceWatcher::Notify(board::DeviceChanges changes) {
    if (loop_ == nullptr) {
        return;
    }
    ++queued_;
    loop_->Post([this, changes = std::move(changes)] {
        if (on_changed_) {
            last_changes_ = changes;
            on_changed_();
            last_changes_.reset();
        }
        ++handled_;
    });
}

void FakeDeviceWatcher::NotifyNow() {
    if (on_changed_) {
        on_changed_();
    }
}

}  // namespace fakes
