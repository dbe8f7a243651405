// SPDX-License-Identifier: MIT
// The board as a real USB device: a HID gadget made through configfs (libcomposite,
// usb_f_hid) and bound to a USB device controller such as dummy_hcd's, so that the host sees
// it through its USB HID class driver, as it sees the hardware. Plugging binds the gadget to
// the controller, unplugging unbinds it; the gadget is removed when the device is destroyed.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "virtual_device.h"

namespace virtual_board {

class UsbGadgetDevice : public VirtualDevice {
public:
    /// Builds the gadget (unbound). @p udc names the controller to bind to; empty takes the
    /// first free one at each plug. On failure removes whatever it had built, returns null and
    /// puts into @p error what is missing and how to load it.
    static std::unique_ptr<UsbGadgetDevice> Create(const DeviceIdentity& identity,
                                                   const std::string& udc, std::string& error);
    ~UsbGadgetDevice() override;  ///< unbinds and removes the gadget
    UsbGadgetDevice(const UsbGadgetDevice&) = delete;
    UsbGadgetDevice& operator=(const UsbGadgetDevice&) = delete;

    const DeviceIdentity& Identity() const override { return identity_; }
    std::string Transport() const override;
    bool Plugged() const override { return fd_ >= 0; }
    bool Plug(std::string& error) override;
    bool Unplug(std::string& error) override;
    /// Queues the report; it is handed to the controller once the host has taken the last one.
    bool SendInputReport(std::vector<std::uint8_t> bytes, std::string& error) override;
    bool SetIntake(const Intake& intake, std::string& error) override;
    /// The kernel's HID gadget function answers GET_REPORT by itself (with a report of zeros,
    /// on the kernels this runs on): there is nothing to choose.
    bool SetGetReport(bool answer, std::string& error) override;
    pollfd PollFd() const override;
    int TimeoutMs() const override;
    std::vector<DeviceEvent> Service(short revents) override;

    /// The gadget's folder in configfs.
    const std::string& GadgetDir() const { return dir_; }

private:
    using Clock = std::chrono::steady_clock;
    UsbGadgetDevice(DeviceIdentity identity, std::string dir, std::string udc,
                    std::string char_dev);
    bool MayTake() const;
    void WriteInputs(std::vector<DeviceEvent>& events);

    DeviceIdentity identity_;
    std::string dir_;         ///< configfs gadget folder
    std::string wanted_udc_;  ///< empty: any free controller
    std::string bound_udc_;   ///< while plugged
    std::string char_dev_;    ///< "major:minor" of the gadget's /dev/hidgN
    int fd_ = -1;             ///< /dev/hidgN while plugged
    Intake intake_;
    Clock::time_point next_take_{};
    std::deque<std::vector<std::uint8_t>> inputs_;  ///< input reports not yet handed over
};

}  // namespace virtual_board
