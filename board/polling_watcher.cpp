// SPDX-License-Identifier: MIT
#include "polling_watcher.h"

namespace board {

PollingWatcher::PollingWatcher(HidBackend& backend, std::chrono::milliseconds interval)
    : backend_(backend), interval_(interval) {}

bool PollingWatcher::Start(EventLoop& loop, std::function<void()> on_changed) {
    Stop();
    on_changed_ = std::move(on_changed);
    known_ = CurrentKeys();
    timer_ = loop.Every(interval_, [this] { Poll(); });
    return true;
}

void PollingWatcher::Stop() {
    timer_.reset();
}

std::set<std::string> PollingWatcher::CurrentKeys() {
    std::set<std::string> keys;
    for (const auto& device : backend_.Enumerate()) keys.insert(device.Key());
    return keys;
}

void PollingWatcher::Poll() {
    auto keys = CurrentKeys();
    if (keys == known_) return;
    known_ = std::move(keys);
    // The handler may stop or restart this watcher; keep the callable alive while it runs.
    const auto notify = on_changed_;
    notify();
}

}  // namespace board
