// SPDX-License-Identifier: MIT
#include "board_model.h"

#include "control_report.h"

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
