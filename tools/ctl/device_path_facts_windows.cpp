// SPDX-License-Identifier: MIT
// Windows names HID devices by interface paths, which are no files to look at: the device list
// alone tells what is at one.
#include "device_path_facts.h"

namespace ctl {

PathFacts SystemPathFacts(const std::string&) {
    return {};
}

}  // namespace ctl
