// SPDX-License-Identifier: MIT
// Lines end in LF on every system: callers match rgb-led-ctl's output line by line.
#pragma once

namespace ctl {

#ifdef _WIN32
/// Puts standard output and standard error in binary mode, so that the C runtime does not turn
/// "\n" into "\r\n" (line_ends_windows.cpp).
void UseLfLineEnds();
#else
inline void UseLfLineEnds() {}
#endif

}  // namespace ctl
