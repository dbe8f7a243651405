// SPDX-License-Identifier: MIT
// Interactive mode: a live view of the last report received, redrawn on every event, and
// single-key commands.
#pragma once

#include "uhid_device.h"

namespace virtual_board {

/// Runs on the terminal on standard input/output until 'q' or a quit signal, then unplugs
/// the device and restores the terminal. Returns the process exit status.
int RunTerminalSession(UhidDevice& device, bool plug_at_start);

}  // namespace virtual_board
