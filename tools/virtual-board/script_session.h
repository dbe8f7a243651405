// SPDX-License-Identifier: MIT
// Non-interactive mode: commands one a line, events one a line on standard output.
#pragma once

#include "virtual_device.h"

namespace virtual_board {

/// Runs until 'quit', the end of input on @p command_fd or a readable @p quit_fd (the quit
/// signals), then unplugs the device. Returns the process exit status. With @p timestamps each
/// line starts with the CLOCK_MONOTONIC nanoseconds of its event and a space.
int RunScriptSession(VirtualDevice& device, int command_fd, int quit_fd, bool plug_at_start,
                     bool timestamps = false);

}  // namespace virtual_board
