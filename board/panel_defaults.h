// SPDX-License-Identifier: MIT
// What the panel's report holds when it starts, before any control is touched: the window and
// rgb-led-ctl both start from it.
#pragma once

#include "control_report.h"

namespace board {

/// The report as the panel sets it up at start-up: all 32 LEDs lit, the four levels 0, and
/// ControlByte and ReportID left at 0 (manual, speed 0).
/// Bytes: 00 00 FF FF FF FF 00 00 00 00.
ControlReport StartupReport();

}  // namespace board
