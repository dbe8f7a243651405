// SPDX-License-Identifier: MIT
// A command's claim: a HID controller on the system's devices and the board claim on it.
#pragma once

#include "board/board_claim.h"
#include "commands.h"

namespace ctl {

/// The board claim as `set`, `raw` and `watch` follow it: a HID controller of their own on
/// @p system, which waits for the system's opens however long (a command has nothing else to
/// do meanwhile), and the claim of the board @p common chooses. With @p report set, each claim
/// gets a reader whose input reports go there. Loop thread only, like the controller.
class CommandClaim {
public:
    CommandClaim(const CommonOptions& common, System& system, board::EventLoop& loop,
                 board::BoardClaim::Handlers handlers,
                 board::HidController::DeviceDataEvent report = nullptr);

    board::HidDevice* Claimed() const { return claim_.Claimed(); }
    /// Calls @p handler when a read from a claimed board fails, and when reads work again
    /// (HidController::SetOnReadStatusChange).
    void SetOnReadStatusChange(board::HidController::ReadStatusEvent handler) {
        controller_.SetOnReadStatusChange(std::move(handler));
    }

private:
    board::HidController controller_;
    board::BoardClaim claim_;
};

}  // namespace ctl
