// SPDX-License-Identifier: MIT
// A HID device created through Linux's /dev/uhid: plug (UHID_CREATE2), unplug (UHID_DESTROY),
// input reports (UHID_INPUT2) and the events the kernel sends back.
#pragma once

#include <linux/uhid.h>

#include <memory>
#include <string>
#include <vector>

#include "virtual_device.h"

namespace virtual_board {

class UhidDevice : public VirtualDevice {
public:
    /// Opens @p uhid_path, which must be a character device: anything else is refused before
    /// it is opened. On failure returns null and puts a message saying what to do into
    /// @p error.
    static std::unique_ptr<UhidDevice> Open(const std::string& uhid_path,
                                            const DeviceIdentity& identity, std::string& error);
    ~UhidDevice() override;  ///< closing the uhid file unplugs the device
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    const DeviceIdentity& Identity() const override { return identity_; }
    std::string Transport() const override { return "uhid"; }
    bool Plugged() const override { return plugged_; }
    bool Plug(std::string& error) override;
    bool Unplug(std::string& error) override;
    bool SendInputReport(std::vector<std::uint8_t> bytes, std::string& error) override;
    /// uhid never makes the host wait: it drops what its reader does not take.
    bool SetIntake(const Intake& intake, std::string& error) override;
    /// Answered at first, as a board that answers GET_REPORT for its input report does;
    /// before any input report has been sent, with the switch not pressed.
    bool SetGetReport(bool answer, std::string& error) override;
    /// Not polled any more once the file has ended: uhid itself never ends, but a character
    /// device standing in for it in tests (/dev/null) does at once.
    pollfd PollFd() const override { return {ended_ ? -1 : fd_, POLLIN, 0}; }
    /// Reads every event pending on the uhid file. Requests that need an answer
    /// (GET_REPORT, SET_REPORT) are answered here.
    std::vector<DeviceEvent> Service(short revents) override;

private:
    UhidDevice(int fd, DeviceIdentity identity);
    bool WriteEvent(const void* event, std::size_t size, std::string& error);
    /// Answers a UHID_GET_REPORT request; returns what the host was told.
    DeviceEvent AnswerGetReport(const uhid_get_report_req& request);

    int fd_;
    DeviceIdentity identity_;
    bool plugged_ = false;
    bool ended_ = false;
    bool answer_get_report_ = true;
    std::vector<std::uint8_t> last_input_;  ///< the last input report sent, as sent
};

}  // namespace virtual_board
