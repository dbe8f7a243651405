// SPDX-License-Identifier: MIT
#include "system_factory.h"

#include "board/fallback_watcher.h"
#include "board/polling_watcher.h"
#include "device_strings.h"
#include "hidapi_backend.h"
#include "udev_watcher.h"

namespace board {

// Picks the Linux implementations behind the board link's factory functions: hidapi for the
// backend, udev with polling as the fallback for the watcher, and sysfs for the device strings.
std::unique_ptr<HidBackend> MakeSystemBackend() {
    return std::make_unique<HidapiBackend>();
}

std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend) {
    return std::make_unique<FallbackWatcher>(std::make_unique<UdevWatcher>("", nullptr, "/dev"),
                                             std::make_unique<PollingWatcher>(backend));
}

HidDeviceStrings ReadSystemDeviceStrings(const std::string& path) {
    return ReadHidDeviceStrings(path);
}

}  // namespace board
