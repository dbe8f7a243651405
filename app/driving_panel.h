// SPDX-License-Identifier: MIT
// A second start for a board that a panel drives already raises that panel's window instead of
// opening another one on top of it.
#pragma once

#include <string>

#include "board/board_claim.h"
#include "board/hid_backend.h"

/// Asks the panel that drives the board a window would claim for @p choice (the first that
/// matches), if a panel drives it, to raise its window. Returns the line to print when it did ("the
/// board at ... is driven by the panel of process N: ..."), or empty when no panel drives such a
/// board.
std::string RaiseDrivingPanel(const board::BoardChoice& choice, board::HidBackend& backend,
                              const board::SerialOf& serial_of);
