// SPDX-License-Identifier: MIT
#include "system_help.h"

QString DeviceOptionHelp() {
    return QStringLiteral(
        "Claim only the board at this device path, such as \\\\?\\hid#vid_1fc9&pid_0003#... "
        "(rgb-led-ctl list shows the boards' paths).");
}
