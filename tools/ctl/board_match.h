// SPDX-License-Identifier: MIT
// Which of the system's HID devices one rgb-led-ctl command may claim.
#pragma once

#include "board/board_claim.h"
#include "command_line.h"

namespace ctl {

using board::SerialOf;

/// The board choice the command line asks for: --vid, --pid, --device and --serial.
struct BoardMatch : board::BoardChoice {
    static BoardMatch Of(const CommonOptions& common);
};

}  // namespace ctl
