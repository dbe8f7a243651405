// SPDX-License-Identifier: MIT
#include "fallback_watcher.h"

namespace board {

// Forwards watching to one of two owned watchers: Start tries the primary before the fallback, and
// active_ then routes Stop and LastChanges to the one that started.
FallbackWatcher::FallbackWatcher(std::unique_ptr<DeviceWatcher> primary,
                                 std::unique_ptr<DeviceWatcher> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

bool FallbackWatcher::Start(EventLoop& loop, std::function<void()> on_changed) {
    // Clears active_, so a restart where both fail returns false.
    Stop();
    // Copies on_changed, since the fallback needs it if this fails.
    if (primary_->Start(loop, on_changed)) {
        active_ = primary_.get();
    } else if (fallback_->Start(loop, std::move(on_changed))) {
        active_ = fallback_.get();
    }
    return active_ != nullptr;
}

void FallbackWatcher::Stop() {
    if (active_ != nullptr) active_->Stop();
    active_ = nullptr;
}

std::optional<DeviceChanges> FallbackWatcher::LastChanges() const {
    return active_ != nullptr ? active_->LastChanges() : std::nullopt;
}

}  // namespace board
