// SPDX-License-Identifier: MIT
// The system's HID devices as one rgb-led-ctl command sees them: only the boards it may claim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/hid_backend.h"

namespace ctl {

/// Which devices count as the board.
struct BoardMatch {
    std::uint16_t vendor_id = 0x1FC9;
    std::uint16_t product_id = 0x0003;
    std::string device;  ///< only this node (or a link to it); empty: any

    /// Whether @p info has the IDs and, with a device given, is that node.
    bool Matches(const board::HidDeviceInfo& info) const;
    /// Whether @p info is at the given node whatever its IDs (always true with none given).
    bool AtDevice(const board::HidDeviceInfo& info) const;
};

/// Lists only the devices @p match accepts, in the order @p system lists them, so the HID
/// controller walking it claims the first matching board as the panel would.
class MatchingBackend final : public board::HidBackend {
public:
    MatchingBackend(board::HidBackend& system, BoardMatch match)
        : system_(system), match_(std::move(match)) {}

    std::vector<board::HidDeviceInfo> Enumerate() override;
    board::OpenResult Open(const std::string& path) override { return system_.Open(path); }

private:
    board::HidBackend& system_;
    BoardMatch match_;
};

}  // namespace ctl
