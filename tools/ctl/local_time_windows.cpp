// SPDX-License-Identifier: MIT
#include "local_time.h"

namespace ctl {

LocalTime LocalTimeOf(std::time_t time) {
    LocalTime local;
    localtime_s(&local.fields, &time);
    // The local fields read as if they were UTC, less the time itself: the zone's offset,
    // daylight saving included.
    std::tm fields = local.fields;
    local.utc_offset_seconds = static_cast<long>(_mkgmtime(&fields) - time);
    return local;
}

}  // namespace ctl
