// SPDX-License-Identifier: MIT
// A HID device created through Linux's /dev/uhid: plug (UHID_CREATE2), unplug (UHID_DESTROY),
// input reports (UHID_INPUT2) and the events the kernel sends back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace virtual_board {

struct DeviceIdentity {
    std::uint16_t vendor_id = 0x1FC9;
    std::uint16_t product_id = 0x0003;
    std::string name = "RGB LED virtual board";
    std::size_t input_length = 8;  ///< declared (and always sent) input report length
};

/// What the kernel told the device.
struct UhidEvent {
    enum class Kind { Started, Stopped, Opened, Closed, Output, SetReport, Other };
    Kind kind = Kind::Other;
    std::vector<std::uint8_t> data;  ///< Output/SetReport: the bytes as received
};

class UhidDevice {
public:
    /// Opens @p uhid_path. On failure returns null and puts a message saying what to do
    /// into @p error.
    static std::unique_ptr<UhidDevice> Open(const std::string& uhid_path,
                                            const DeviceIdentity& identity, std::string& error);
    ~UhidDevice();  ///< closing the uhid file unplugs the device
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    /// The file to poll for readability; ReadEvents() then drains it.
    int Fd() const { return fd_; }
    bool Plugged() const { return plugged_; }
    const DeviceIdentity& Identity() const { return identity_; }

    bool Plug(std::string& error);
    bool Unplug(std::string& error);

    /// Sends one input report of the declared length whose first byte is @p first_byte and
    /// whose other bytes are 0.
    bool SendInput(std::uint8_t first_byte, std::string& error);

    /// Reads every event pending on the uhid file without blocking. Requests that need an
    /// answer (GET_REPORT, SET_REPORT) are answered here.
    std::vector<UhidEvent> ReadEvents();

private:
    UhidDevice(int fd, DeviceIdentity identity) : fd_(fd), identity_(std::move(identity)) {}
    bool WriteEvent(const void* event, std::size_t size, std::string& error);

    int fd_;
    DeviceIdentity identity_;
    bool plugged_ = false;
};

}  // namespace virtual_board
