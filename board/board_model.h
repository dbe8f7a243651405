// SPDX-License-Identifier: MIT
// The board this program drives: its USB IDs, its name, the length of its output report and
// the report the panel starts from. Every part of the program takes them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

class ControlReport;

/// USB vendor and product ID of the RGB LED demo board, as its HID attributes give them.
inline constexpr std::uint16_t kBoardVendorId = 0x1FC9;
inline constexpr std::uint16_t kBoardProductId = 0x0003;

/// The name the panel goes by on the desktop (the application's display name).
inline constexpr const char* kBoardDisplayName = "RGB LED Demo";

/// Length of the board's output report: the report ID (0) and 9 data bytes.
inline constexpr std::size_t kReportSize = 10;

/// The report as the panel sets it up at start-up: all 32 LEDs lit, the four levels 0, and
/// ControlByte and ReportID left at 0 (manual, speed 0); the window and rgb-led-ctl both start
/// from it. Bytes: 00 00 FF FF FF FF 00 00 00 00.
ControlReport StartupReport();

}  // namespace board
