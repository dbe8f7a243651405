// SPDX-License-Identifier: MIT
// What the sessions drive: a virtual board that can be plugged and unplugged, sends input
// reports and reports what the host did. Made through uhid or as a USB gadget.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_model.h"

namespace virtual_board {

struct DeviceIdentity {
    std::uint16_t vendor_id = board::kBoardVendorId;
    std::uint16_t product_id = board::kBoardProductId;
    std::string name = "RGB LED virtual board";  ///< the product string
    std::string manufacturer = "rgb-led-virtual-board";
    std::string serial = "0001";
    std::size_t input_length = 8;  ///< declared (and always sent) input report length
};

/// What the host did to the device.
struct DeviceEvent {
    enum class Kind {
        Started,
        Stopped,
        Opened,
        Closed,
        Output,
        SetReport,
        GetReport,
        Error,
        Other
    };
    Kind kind = Kind::Other;
    /// Output/SetReport: the report as the host wrote it, report ID 0 first. GetReport: the
    /// input report given in answer, report ID 0 first; empty when the request was refused.
    std::vector<std::uint8_t> data;
    std::string error;  ///< Error: what failed
};

/// How the device takes output reports from the host.
struct Intake {
    enum class Mode { Normal, Stalled, Slow };
    Mode mode = Mode::Normal;
    int interval_ms = 0;  ///< Slow: one report every interval_ms
};

class VirtualDevice {
public:
    virtual ~VirtualDevice() = default;

    virtual const DeviceIdentity& Identity() const = 0;
    /// "uhid", or "USB on dummy_udc.0".
    virtual std::string Transport() const = 0;
    virtual bool Plugged() const = 0;

    virtual bool Plug(std::string& error) = 0;
    virtual bool Unplug(std::string& error) = 0;

    /// Sends one input report of the declared length: @p bytes, cut to that length or padded
    /// with zeros.
    virtual bool SendInputReport(std::vector<std::uint8_t> bytes, std::string& error) = 0;
    /// Sends one input report of the declared length whose first byte is @p first_byte and
    /// whose other bytes are 0.
    bool SendInput(std::uint8_t first_byte, std::string& error) {
        return SendInputReport({first_byte}, error);
    }

    /// Stops, resumes or paces the taking of output reports. Fails where the transport
    /// cannot make the host wait.
    virtual bool SetIntake(const Intake& intake, std::string& error) = 0;

    /// Whether the host's requests for the current input report (GET_REPORT) are answered,
    /// with the last input report sent, or refused. Fails where the transport answers them
    /// by itself.
    virtual bool SetGetReport(bool answer, std::string& error) = 0;

    /// The file to poll and the events to poll it for (fd -1: none at the moment).
    virtual pollfd PollFd() const = 0;
    /// Milliseconds until Service() wants to run even without an event, or -1.
    virtual int TimeoutMs() const { return -1; }
    /// Handles what poll() reported on PollFd() (@p revents may be 0 after a timeout) without
    /// blocking and returns what the host did.
    virtual std::vector<DeviceEvent> Service(short revents) = 0;
};

}  // namespace virtual_board
