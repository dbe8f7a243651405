// SPDX-License-Identifier: MIT
// Non-interactive mode: commands one a line, events one a line on standard output.
#pragma once

#include "virtual_device.h"

namespace virtual_board {

/// Runs until 'quit', the end of input on @p command_fd or a readable @p quit_fd (the quit
/// signals), then unplugs the device. Returns the process exit status.
int RunScriptSession(VirtualDevice& device, int command_fd, int quit_fd, bool plug_at_start);

}  // namespace virtual_board
