// SPDX-License-Identifier: MIT
// Command line of rgb-led-virtual-board.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "virtual_device.h"

namespace virtual_board {

struct Options {
    DeviceIdentity identity;
    std::string uhid_path = "/dev/uhid";
    bool usb = false;           ///< a USB gadget instead of a uhid device
    std::string udc;            ///< with usb: the device controller to bind to (empty: any free)
    bool script = false;        ///< non-interactive mode even on a terminal
    std::string commands_path;  ///< read commands from this file (a FIFO) instead of stdin
    bool start_unplugged = false;
    bool timestamps = false;  ///< script mode: each event line starts with its CLOCK_MONOTONIC ns
    /// "answer" or "refuse" the host's GET_REPORT requests; empty: the transport's default.
    std::string get_report;
    bool help = false;
    bool version = false;
};

/// Parses the arguments after the program name. Returns nothing and sets @p error on a
/// malformed command line.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

/// "rgb-led-virtual-board <project version>".
std::string VersionLine();

}  // namespace virtual_board
