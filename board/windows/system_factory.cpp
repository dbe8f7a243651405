// SPDX-License-Identifier: MIT
// The board link's system side on Windows, put together.
#include "board/system_factory.h"

#include "board/fallback_watcher.h"
#include "board/polling_watcher.h"
#include "device_notification_watcher.h"
#include "device_strings.h"
#include "windows_hid_backend.h"

namespace board {

std::unique_ptr<HidBackend> MakeSystemBackend() {
    return std::make_unique<WindowsHidBackend>();
}

std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend) {
    return std::make_unique<FallbackWatcher>(std::make_unique<DeviceNotificationWatcher>(),
                                             std::make_unique<PollingWatcher>(backend));
}

HidDeviceStrings ReadSystemDeviceStrings(const std::string& path) {
    return ReadHidDeviceStrings(path);
}

}  // namespace board
