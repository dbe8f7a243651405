// SPDX-License-Identifier: MIT
// The HID backend on Windows: SetupAPI to find the HID device interfaces, hid.dll to learn
// their attributes and report lengths, overlapped ReadFile/WriteFile for the reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/hid_backend.h"

namespace board {

/// HidBackend over SetupAPI and hid.dll. Paths are the device interface paths Windows gives
/// (`\\?\hid#vid_1fc9&pid_0003#...`), in UTF-8. Every call may come from any thread.
class WindowsHidBackend final : public HidBackend {
public:
    /// Every present HID device interface, in SetupAPI's order. Vendor and product IDs come
    /// from HidD_GetAttributes on a handle opened without access rights (so that keyboards and
    /// mice, which Windows keeps for itself, are listed too); 0 where it cannot be read. The
    /// instance is the device's instance ID.
    std::vector<HidDeviceInfo> Enumerate() override;

    /// Opens @p path for overlapped reads and writes, shared with other programs. Fails with
    /// the errno-style cause of CreateFile's error (EACCES, ENOENT, EBUSY...), or EIO when the
    /// device's report lengths cannot be read. A write the board has not taken within 5 s is
    /// cancelled and fails with ETIMEDOUT, as it does on Linux.
    OpenResult Open(const std::string& path) override;

    /// Windows has no rule or group to add: a device policy, or a driver keeping the board for
    /// itself, refuses it. An AccessAdvice::Text() (no_permission_advice.cpp).
    AccessAdvice NoPermissionAdvice(const std::string& path) const override;
};

/// @p data (report ID first) as the device takes it: zero-padded to @p output_length, the
/// device's output report length, when shorter. Longer reports are left as they are (Windows
/// refuses them, and the caller hears of it).
std::vector<std::uint8_t> PaddedOutputReport(const std::uint8_t* data, std::size_t length,
                                             std::size_t output_length);

}  // namespace board
