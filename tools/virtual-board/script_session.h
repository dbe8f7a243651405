// SPDX-License-Identifier: MIT
// Non-interactive mode: commands one a line, events one a line on standard output.
#pragma once

#include "uhid_device.h"

namespace virtual_board {

/// Runs until 'quit', the end of input on @p command_fd or a quit signal, then unplugs the
/// device. Returns the process exit status.
int RunScriptSession(UhidDevice& device, int command_fd, bool plug_at_start);

}  // namespace virtual_board
