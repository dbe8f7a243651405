// SPDX-License-Identifier: MIT
// How rgb-led-ctl names boards and their troubles in its messages.
#pragma once

#include <optional>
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

/// How a command ends when --wait runs out: with the refusal of the board claimed then, if one
/// was refused, or with no board.
Refusal WaitRunOut(const CommonOptions& common, const std::optional<Refusal>& refusal);

}  // namespace ctl
