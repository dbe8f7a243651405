// SPDX-License-Identifier: MIT
// On Windows --device takes the device interface path Windows gives the board, as list shows;
// no rule or group governs access, only a device policy or another driver.
#include "system_help.h"

namespace ctl {

const SystemHelp& ThisSystemHelp() {
    static const SystemHelp help{
        "device path", "\\\\?\\hid#vid_1fc9&pid_0003#...",
        "Use only the board at this path, such as \\\\?\\hid#vid_1fc9&pid_0003#...",
        "; with --device, none at that path:\n"
        "     'rgb-led-ctl list' shows the boards and their paths\n",
        "     why (a device policy, or a driver keeping the board for itself) and what fixes it\n"};
    return help;
}

}  // namespace ctl
