// SPDX-License-Identifier: MIT
#include "report_decoding.h"

namespace virtual_board {

// Splits the panel's fixed-size output report into fields and turns fields or raw bytes into
// display text. The terminal view decodes a report first and passes its mode and LED mask to the
// formatters, while script output prints just the hex bytes. The functions keep no state.
std::optional<DecodedReport> DecodeReport(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() != kOutputReportLength) return std::nullopt;
    DecodedReport r;
    r.report_id = bytes[0];
    // Mode and speed share one byte: 0x16 is binary 00010110, which gives mode 2 and speed 5.
    r.mode = bytes[1] & 0x03;
    r.speed = bytes[1] >> 2;
    // The least significant byte comes first: 01 00 00 80 lights LEDs 0 and 31.
    r.led_mask = static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
                 static_cast<std::uint32_t>(bytes[4]) << 16 |
                 static_cast<std::uint32_t>(bytes[5]) << 24;
    r.red = bytes[6];
    r.green = bytes[7];
    r.blue = bytes[8];
    r.intensity = bytes[9];
    return r;
}

std::string ModeName(int mode) {
    switch (mode) {
        case 0:
            return "Manual";
        case 1:
            return "Sequence #1";
        case 2:
            return "Sequence #2";
        default:
            return "Mode " + std::to_string(mode) + " (unknown)";
    }
}

std::string LedRow(std::uint32_t led_mask) {
    std::string row;
    for (int n = 0; n < 32; ++n) {
        if (n > 0 && n % 8 == 0) row += ' ';
        row += (led_mask >> n) & 1U ? '#' : '.';
    }
    return row;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace virtual_board
