// SPDX-License-Identifier: MIT
#include "local_time.h"

namespace ctl {

LocalTime LocalTimeOf(std::time_t time) {
    LocalTime local;
    localtime_r(&time, &local.fields);
    local.utc_offset_seconds = local.fields.tm_gmtoff;
    return local;
}

}  // namespace ctl
