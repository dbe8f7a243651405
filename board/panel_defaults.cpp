// SPDX-License-Identifier: MIT
#include "panel_defaults.h"

namespace board {

ControlReport StartupReport() {
    ControlReport report;
    report.SetLedMask(0xFFFFFFFF);
    for (const Channel channel :
         {Channel::Red, Channel::Green, Channel::Blue, Channel::Intensity}) {
        report.SetLevel(channel, 0);
    }
    return report;
}

}  // namespace board
