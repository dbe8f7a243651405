// SPDX-License-Identifier: MIT
// rgb-led-ctl's exit statuses, as its --help lists them.
#pragma once

namespace ctl {

enum ExitStatus : int {
    kDone = 0,
    kUsageError = 2,    ///< bad command line: nothing was written
    kNoBoard = 3,       ///< no matching board (after --wait)
    kNoPermission = 4,  ///< a board was found but may not be opened
    kFailed = 5,        ///< opening or writing failed
    kTimedOut = 6,      ///< watch --timeout ran out before --count or --until was met
    kDriven = 7,        ///< --fail-if-driven: a panel drives the board, nothing was written
};

}  // namespace ctl
