// SPDX-License-Identifier: MIT
// On Linux --device takes a hidraw node, and access is the udev rule's and the seat's.
#include "board/linux/no_permission_advice.h"
#include "system_help.h"

namespace ctl {

const SystemHelp& ThisSystemHelp() {
    static const SystemHelp help{
        "hidraw node", "/dev/hidraw0", "Use the board at this hidraw node only",
        "; with --device, the message says what is at\n"
        "     the path instead: no such file, no hidraw node, or another device's node\n",
        std::string("     why (the udev rule ") + board::kUdevRuleName +
            " is missing, the board's node predates\n"
            "     it, or the user is neither at the seat nor in the group plugdev) and what\n"
            "     fixes it\n"};
    return help;
}

}  // namespace ctl
