// SPDX-License-Identifier: MIT
// What the status bar says about the link to the claimed board: its caption, its colour and,
// where the caption leaves it out, why the board is not driven.
#pragma once

#include <QString>
#include <string>

#include "board/access_advice.h"
#include "board/device_link.h"

namespace board {
class HidDevice;
}

/// What the bar is decided on: the claim and how the claimed board's open and writes go.
struct LinkFacts {
    bool attached = false;
    board::Access access = board::Access::ReadWrite;
    board::WriteStatus writes = board::WriteStatus::Responding;
    board::AccessAdvice advice;     ///< what the back end suggests, when access is Denied
    std::string access_error_text;  ///< why the open failed, when access is Failed
    std::string write_error_text;   ///< why the writes fail, when writes is Failed
    std::string read_error_text;    ///< why the latest read failed, while the reader is down
    double stall_seconds = 0;       ///< how long a write waits before it counts as stalled
};

/// The bar's caption, its background (#RRGGBB; the text stays white) and the cause for the
/// bar's tooltip and the window's accessible description (empty when there is nothing to add).
struct LinkStatus {
    QString caption;
    const char* background = nullptr;
    QString cause;
};

/// The background of a board that is claimed but not driven: denied, failed, held back, stalled.
inline constexpr const char* kNotDrivenColour = "#C87800";

/// The facts of @p device, the claimed board, or of no claim when it is null.
LinkFacts LinkFactsOf(const board::HidDevice* device);

/// What the bar shows for @p facts.
LinkStatus LinkStatusOf(const LinkFacts& facts);
