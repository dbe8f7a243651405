// SPDX-License-Identifier: MIT
// Windows has no udev rule, device group or node mode to look at: nothing to report.
#include "system_access_facts.h"

namespace ctl {

AccessFacts SystemAccessFacts(const std::string&) {
    return {};
}

}  // namespace ctl
