// SPDX-License-Identifier: MIT
// The board link's system side on Linux, put together: the HID backend and the device watcher.
#pragma once

#include <memory>

#include "board/device_watcher.h"
#include "board/hid_backend.h"

namespace board {

/// The system's HID backend: hidapi on hidraw.
std::unique_ptr<HidBackend> MakeSystemBackend();

/// The udev monitor, falling back to polling @p backend when the monitor cannot start.
/// @p backend must outlive the watcher.
std::unique_ptr<DeviceWatcher> MakeSystemWatcher(HidBackend& backend);

}  // namespace board
