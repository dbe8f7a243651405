// SPDX-License-Identifier: MIT
// Writing one output report to a claimed board, and what the system said when that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/hid_controller.h"

namespace ctl {

struct WriteOutcome {
    bool ok = false;
    std::string error;  ///< when not ok: the system's error text, or what was short
};

/// Writes @p size bytes to @p board as one output report.
WriteOutcome WriteReport(board::HidDevice& board, const std::uint8_t* data, std::size_t size);

}  // namespace ctl
