// SPDX-License-Identifier: MIT
#include "system_help.h"

QString DeviceOptionHelp() {
    return QStringLiteral("Claim only the board at this hidraw node, such as /dev/hidraw3.");
}
