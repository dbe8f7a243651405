// SPDX-License-Identifier: MIT
#include "command_claim.h"

#include "board_match.h"

namespace ctl {

CommandClaim::CommandClaim(const CommonOptions& common, System& system, board::EventLoop& loop,
                           board::BoardClaim::Handlers handlers,
                           board::HidController::DeviceDataEvent report)
    : controller_(system.backend, system.watcher, loop),
      claim_(
          controller_, BoardMatch::Of(common),
          [&system](const std::string& path) { return system.SerialOf(path); },
          std::move(handlers)) {
    controller_.SetOpenWait(board::kWaitForever);
    claim_.Follow();
    if (report) controller_.SetOnDeviceData(std::move(report));
}

}  // namespace ctl
