// SPDX-License-Identifier: MIT
// The system's HID devices as one rgb-led-ctl command sees them: only the boards it may claim.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/hid_backend.h"
#include "command_line.h"

namespace ctl {

/// The serial number of the device at a path ("" when it has none or has gone).
using SerialOf = std::function<std::string(const std::string& path)>;

/// Which devices count as the board.
struct BoardMatch {
    std::uint16_t vendor_id = 0x1FC9;
    std::uint16_t product_id = 0x0003;
    std::string device;  ///< only this node (or a link to it); empty: any
    std::string serial;  ///< only the board with this serial; empty: any

    /// The match the command line asks for.
    static BoardMatch Of(const CommonOptions& common);

    /// Whether @p info has the IDs and, with a device and a serial given, is that node and
    /// has that serial (asked of @p serial_of only then).
    bool Matches(const board::HidDeviceInfo& info, const SerialOf& serial_of) const;
    /// Whether @p info is at the given node and has the given serial, whatever its IDs.
    bool Chosen(const board::HidDeviceInfo& info, const SerialOf& serial_of) const;
    /// Whether @p info is at the given node whatever its IDs (always true with none given).
    bool AtDevice(const board::HidDeviceInfo& info) const;
};

/// Lists only the devices @p match accepts, in the order @p system lists them, so the HID
/// controller walking it claims the first matching board as the panel would. With a serial
/// to match, a board is looked for by it on every rescan: it is found again after a replug
/// that gave it another node.
class MatchingBackend final : public board::HidBackend {
public:
    MatchingBackend(board::HidBackend& system, BoardMatch match, SerialOf serial_of)
        : system_(system), match_(std::move(match)), serial_of_(std::move(serial_of)) {}

    std::vector<board::HidDeviceInfo> Enumerate() override;
    board::OpenResult Open(const std::string& path) override { return system_.Open(path); }

private:
    board::HidBackend& system_;
    BoardMatch match_;
    SerialOf serial_of_;
};

}  // namespace ctl
