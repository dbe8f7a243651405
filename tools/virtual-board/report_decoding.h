// SPDX-License-Identifier: MIT
// Turns the bytes of one output report received from the panel into the fields it carries,
// and formats them for the terminal view and for script output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_model.h"

namespace virtual_board {

/// The fields of the panel's 10-byte output report (report ID first).
struct DecodedReport {
    std::uint8_t report_id = 0;
    int mode = 0;                ///< bits 0-1 of the control byte
    int speed = 0;               ///< bits 2-7 of the control byte, 0-63
    std::uint32_t led_mask = 0;  ///< bit n = LED n lit
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t intensity = 0;
};

/// Length of the output report as the panel writes it: report ID 0 plus 9 data bytes.
inline constexpr std::size_t kOutputReportLength = board::kReportSize;

/// Decodes a report as received through uhid (report ID byte first). Returns nothing when
/// the report is not exactly kOutputReportLength bytes long.
std::optional<DecodedReport> DecodeReport(const std::vector<std::uint8_t>& bytes);

/// "Manual", "Sequence #1", "Sequence #2"; any other value reads "Mode 3 (unknown)".
std::string ModeName(int mode);

/// The 32 LEDs as lit/unlit marks, LED0 first, in groups of eight: "######## ..." ('#' lit,
/// '.' unlit).
std::string LedRow(std::uint32_t led_mask);

/// Lower-case hex bytes separated by single spaces: "00 00 ff ff ff ff 00 00 00 00".
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace virtual_board
