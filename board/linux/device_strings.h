// SPDX-License-Identifier: MIT
// The names a HID device gives itself, read from sysfs without opening the device.
#pragma once

#include <string>

#include "board/device_strings.h"

namespace board {

/// Manufacturer, product and serial of the HID device behind hidraw node @p path, as hidapi
/// lists them: from the USB device it sits on when there is one, else the product is the HID
/// device's name and there is no manufacturer (a virtual board on uhid, Bluetooth, I2C). The
/// serial is the HID device's unique ID, or the USB serial. Empty strings where sysfs has
/// nothing (not a hidraw node, gone). @p sysfs_root is where sysfs is mounted.
HidDeviceStrings ReadHidDeviceStrings(const std::string& path,
                                      const std::string& sysfs_root = "/sys");

}  // namespace board
