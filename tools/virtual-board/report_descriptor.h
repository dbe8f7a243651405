// SPDX-License-Identifier: MIT
// The HID report descriptor of the virtual board: vendor-defined, no report IDs, one input
// report (first byte = switch SW5, 0 = pressed) and one 9-byte output report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace virtual_board {

/// Data bytes of the output report (the panel writes report ID 0 in front of them).
inline constexpr std::size_t kOutputDataLength = 9;
/// Largest input report length the descriptor can declare (one-byte report count).
inline constexpr std::size_t kMaxInputLength = 255;

/// Builds the descriptor with an input report of @p input_length bytes (1..kMaxInputLength).
std::vector<std::uint8_t> BuildReportDescriptor(std::size_t input_length);

}  // namespace virtual_board
