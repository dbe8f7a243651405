// SPDX-License-Identifier: MIT
// The HID backend on hidapi (hidraw on Linux).
#pragma once

#include <string>
#include <vector>

#include "board/hid_backend.h"
#include "hidraw_handle.h"

namespace board {

/// HidBackend on hidraw: hidapi lists the devices, and each handle is a hidraw descriptor of
/// its own (HidrawHandle). It also reads the hidraw nodes' sysfs entries, without opening the
/// devices, for each device's instance name. Listing is serialised, as it touches hidapi's
/// process-wide state; opening and closing handles touch none, so no close waits for another
/// thread's close, and none holds up a listing.
class HidapiBackend final : public HidBackend {
public:
    /// Input report length assumed when a device's report descriptor cannot be read.
    static constexpr std::size_t kFallbackInputReportLength = board::kFallbackInputReportLength;

    /// @p sysfs_root is where sysfs is mounted; tests point it at a tree of their own.
    explicit HidapiBackend(std::string sysfs_root = "/sys");
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    /// All HID devices hidapi finds, in its order, one entry per path.
    std::vector<HidDeviceInfo> Enumerate() override;

    /// The hidraw node @p path as Enumerate() lists it, read from its sysfs entry alone; nothing
    /// when sysfs knows no HID device behind it.
    std::optional<HidDeviceInfo> Describe(const std::string& path) override;

    /// Opens the hidraw node @p path read-write (HidrawHandle::Open). Fails with the errno of
    /// opening it, or ENOTTY if it is not a hidraw node. Whether reports are numbered, and how
    /// long the input reports are, come from the descriptor the driver reports, read once here
    /// on the same descriptor.
    OpenResult Open(const std::string& path) override;

    /// What keeps this user from the node at @p path, of those the udev rule settles (the user
    /// at the seat, and the group plugdev, may open the board), and what fixes it: the
    /// AccessAdvice::Text() of DiagnoseNoPermission() on the system's facts for that node.
    AccessAdvice NoPermissionAdvice(const std::string& path) const override;

    /// Kernel name of the HID device behind the hidraw node @p path ("0003:1FC9:0003.0005").
    /// Its sequence number changes on every plug-in. Empty when @p path is not a hidraw node
    /// known to sysfs.
    std::string InstanceOf(const std::string& path) const;

private:
    std::string sysfs_root_;
};

}  // namespace board
