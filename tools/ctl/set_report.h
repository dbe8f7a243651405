// SPDX-License-Identifier: MIT
// The report that `rgb-led-ctl set` writes: the panel's start-up report with the options
// applied through the panel's own edit operations.
#pragma once

#include <cstdint>
#include <optional>

#include "board/control_report.h"
#include "value_parsing.h"

namespace ctl {

/// What `set` was asked for; an option left out keeps the start-up value.
struct ReportSettings {
    std::optional<std::uint32_t> leds;               ///< bit n = LED n lit
    std::optional<Rgb> color;                        ///< red, green and blue at once
    std::optional<int> red, green, blue, intensity;  ///< 0-255; each over its colour channel
    std::optional<int> mode;                         ///< 0 manual, 1 sequence 1, 2 sequence 2
    std::optional<int> speed;                        ///< 0-63
};

/// Applies @p settings to the start-up report in the order a user of the window would make
/// them: LED boxes, then levels, then the mode, then the speed, so the speed survives the
/// mode (choosing a mode clears the speed). A level given by itself wins over the colour's
/// channel, whatever the order given.
board::ControlReport BuildSetReport(const ReportSettings& settings);

}  // namespace ctl
