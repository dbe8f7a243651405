// SPDX-License-Identifier: MIT
// Reading a HID report descriptor: what the board link needs to frame input reports.
// Pure functions over the descriptor bytes; malformed or truncated descriptors are read up to
// the first item that does not fit, never past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace board {

/// True if the descriptor declares a Report ID anywhere, i.e. the device's reports are numbered
/// and each one starts with its ID byte.
bool UsesReportIds(const std::vector<std::uint8_t>& descriptor);

/// Length in bytes of the largest input report the descriptor declares, with one byte added for
/// the report ID (which the board link puts first even for unnumbered reports).
/// Returns 0 when the descriptor declares no input report.
std::size_t LargestInputReportLength(const std::vector<std::uint8_t>& descriptor);

}  // namespace board
