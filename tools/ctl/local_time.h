// SPDX-License-Identifier: MIT
// The local time of day and the zone's offset from UTC, as each system gives them.
#pragma once

#include <ctime>

namespace ctl {

struct LocalTime {
    std::tm fields{};
    long utc_offset_seconds = 0;  ///< east of UTC positive
};

/// @p time in the local time zone. The offset is a number on every system: Windows'
/// strftime("%z") gives the zone's name instead.
LocalTime LocalTimeOf(std::time_t time);

}  // namespace ctl
