// SPDX-License-Identifier: MIT
// How rgb-led-ctl names boards and their troubles in its messages.
#pragma once

#include <string>

#include "board/hid_controller.h"
#include "command_line.h"

namespace ctl {

/// "1FC9:0003 board", or "1FC9:0003 board at /dev/hidraw3" with --device.
std::string BoardName(const CommonOptions& common);

/// The message and exit status for a claimed board that could not be opened.
struct Refusal {
    int status = 0;
    std::string message;
};
Refusal RefusalOf(const CommonOptions& common, board::Access access, int error);

/// The message for no board found, after waiting as long as --wait said.
std::string NoBoardMessage(const CommonOptions& common);

}  // namespace ctl
