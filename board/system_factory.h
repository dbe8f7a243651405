// SPDX-License-Identifier: MIT
// The board link's system side, put together: the HID backend and the device watcher of the
// system the program is built for. Declared here, made in linux/ or windows/.
#pragma once

#include <memory>

#include "device_strings.h"
#include "device_watcher.h"
#include "hid_backend.h"

namespace board {

/// The system's HID backend: hidapi on hidraw (Linux), SetupAPI and hid.dll (Windows).
std::unique_ptr<HidBackend> MakeSystemBackend();

/// The system's device notifications (the udev monitor; RegisterDeviceNotification), falling
/// back to polling @p backend when they cannot start. @p backend must outlive the watcher.
std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend);

/// The names the HID device at @p path gives itself, as the system lists them without opening
/// it for reading or writing (sysfs on Linux, hid.dll on Windows). Empty where it has none.
HidDeviceStrings ReadSystemDeviceStrings(const std::string& path);

}  // namespace board
