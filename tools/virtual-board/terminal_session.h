// SPDX-License-Identifier: MIT
// Interactive mode: a live view of the last report received, redrawn on every event, and
// single-key commands.
#pragma once

#include "virtual_device.h"

namespace virtual_board {

/// Runs on the terminal on standard input/output until 'q' or a readable @p quit_fd (the quit
/// signals), then unplugs the device and restores the terminal. Returns the process exit
/// status.
int RunTerminalSession(VirtualDevice& device, int quit_fd, bool plug_at_start);

}  // namespace virtual_board
