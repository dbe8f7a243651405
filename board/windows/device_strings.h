// SPDX-License-Identifier: MIT
// The names a HID device gives itself, asked of hid.dll.
#pragma once

#include <string>

#include "board/device_strings.h"

namespace board {

/// Manufacturer, product and serial strings of the HID device at the interface path @p path
/// (HidD_GetManufacturerString and its siblings, on a handle opened without access rights).
/// Empty where the device has none or is gone.
HidDeviceStrings ReadHidDeviceStrings(const std::string& path);

}  // namespace board
