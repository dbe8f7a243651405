// SPDX-License-Identifier: MIT
// The names a HID device gives itself.
#pragma once

#include <string>

namespace board {

struct HidDeviceStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;
};

}  // namespace board
