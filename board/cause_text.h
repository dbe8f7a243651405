// SPDX-License-Identifier: MIT
// The text a user reads for a cause the board link reports: an errno value, or a system error
// that no errno value says truly.
#pragma once

#include <string>

namespace board {

/// Causes from kWindowsErrorCause up carry a Windows error code (GetLastError()) that no errno
/// value matches: kWindowsErrorCause + code. Far above every errno value.
inline constexpr int kWindowsErrorCause = 0x40000000;

/// The text of @p cause: the C library's for an errno value; for a Windows error, Windows' own
/// message with its code, such as "The request is not supported. (Windows error 50)".
std::string CauseText(int cause);

/// Windows' own message for the error @p code with the code after it, or "Windows error CODE"
/// where the system has no message for it (and on other systems). One per system.
std::string WindowsErrorText(unsigned long code);

}  // namespace board
