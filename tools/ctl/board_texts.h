// SPDX-License-Identifier: MIT
// How rgb-led-ctl names boards and their troubles in its messages.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "board/hid_controller.h"
#include "command_line.h"
#include "commands.h"

namespace ctl {

/// "1FC9:0003 board", with " with serial A1" and " at /dev/hidraw3" as --serial and --device
/// ask.
std::string BoardName(const CommonOptions& common);

/// The message and exit status for a claimed board that could not be opened.
struct Refusal {
    int status = 0;
    std::string message;
};
/// For the board at @p path: Denied says why and what fixes it, as @p advice_of diagnoses the
/// node.
Refusal RefusalOf(const CommonOptions& common, board::Access access, int error,
                  const std::string& path, const AccessAdviceOf& advice_of);

/// The message for no board found, after waiting @p waited (--wait's time unless given), with
/// @p why (what is at --device's path instead) after it when not empty.
std::string NoBoardMessage(const CommonOptions& common, const std::string& why = {});
std::string NoBoardMessage(const CommonOptions& common, const std::string& why,
                           std::chrono::milliseconds waited);

/// How a command ends when --wait runs out: with the refusal of the board claimed then, if one
/// was refused, or with no board (and @p why).
Refusal WaitRunOut(const CommonOptions& common, const std::optional<Refusal>& refusal,
                   const std::string& why = {});

}  // namespace ctl
