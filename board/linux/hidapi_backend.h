// SPDX-License-Identifier: MIT
// The HID backend on hidapi (hidraw on Linux).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/hid_backend.h"

namespace board {

/// HidBackend over hidapi on hidraw. It also reads the hidraw nodes' sysfs entries, without
/// opening the devices, for each device's instance name.
/// Calls that touch hidapi's process-wide state (enumerate, open, close) are serialised, so
/// handles may be opened and closed on different threads.
class HidapiBackend final : public HidBackend {
public:
    /// Input report length assumed when a device's report descriptor cannot be read.
    static constexpr std::size_t kFallbackInputReportLength = 65;

    /// @p sysfs_root is where sysfs is mounted; tests point it at a tree of their own.
    explicit HidapiBackend(std::string sysfs_root = "/sys");
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    /// All HID devices hidapi finds, in its order, one entry per path.
    std::vector<HidDeviceInfo> Enumerate() override;

    /// hid_open_path() on a hidraw node. Fails with the errno of opening @p path read-write,
    /// or ENOTTY if it is not a hidraw node. Whether reports are numbered, and how long the
    /// input reports are, come from the descriptor the driver reports, read once here.
    OpenResult Open(const std::string& path) override;

    /// Kernel name of the HID device behind the hidraw node @p path ("0003:1FC9:0003.0005").
    /// Its sequence number changes on every plug-in. Empty when @p path is not a hidraw node
    /// known to sysfs.
    std::string InstanceOf(const std::string& path) const;

private:
    std::string sysfs_root_;
};

/// The handle's input report length for @p descriptor: its largest input report, report ID
/// included, at most what the kernel buffers; kFallbackInputReportLength when it declares none.
std::size_t InputReportLengthOf(const std::vector<std::uint8_t>& descriptor);

/// Reads one input report with @p read, which behaves as hid_read_timeout() (stores up to the
/// given length, returns the bytes stored, 0 on timeout, negative on failure), and presents it
/// report ID first: as read when @p numbered_reports, else after a 0 put in place of the ID
/// hidraw leaves out. Truncated to @p capacity; returns the bytes stored, 0 or -1.
int ReadReportIdFirst(const std::function<int(std::uint8_t*, std::size_t)>& read,
                      bool numbered_reports, std::uint8_t* buffer, std::size_t capacity);

}  // namespace board
