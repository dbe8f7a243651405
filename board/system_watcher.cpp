// SPDX-License-Identifier: MIT
#include "system_watcher.h"

#include "hidapi_backend.h"
#include "polling_watcher.h"
#ifdef __linux__
#include "udev_watcher.h"
#endif

namespace board {

FallbackWatcher::FallbackWatcher(std::unique_ptr<DeviceWatcher> primary,
                                 std::unique_ptr<DeviceWatcher> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

bool FallbackWatcher::Start(EventLoop& loop, std::function<void()> on_changed) {
    Stop();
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

std::unique_ptr<HidBackend> MakeSystemBackend() {
    return std::make_unique<HidapiBackend>();
}

std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend) {
    auto polling = std::make_unique<PollingWatcher>(backend);
#ifdef __linux__
    return std::make_unique<FallbackWatcher>(std::make_unique<UdevWatcher>(), std::move(polling));
#else
    return polling;
#endif
}

}  // namespace board
