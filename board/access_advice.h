// SPDX-License-Identifier: MIT
// What to tell a user whose board refused to open for want of permission. Each system's back end
// says it in its own terms (linux/no_permission_advice.h, windows/no_permission_advice.cpp), so
// that the window and rgb-led-ctl say the same.
#pragma once

#include <string>

namespace board {

/// What to tell a user whose board refused to open for want of permission.
struct AccessAdvice {
    std::string brief;      ///< a few words to act on, for a status line: "log in again"
    std::string diagnosis;  ///< what is wrong, and the command that fixes it
};

}  // namespace board
