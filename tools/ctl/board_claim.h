// SPDX-License-Identifier: MIT
// The first matching board, claimed and followed as the panel does it.
#pragma once

#include <functional>
#include <optional>

#include "board/hid_controller.h"

namespace ctl {

/// Claims the first board in the HID controller's list and follows it: on each device-change
/// notification a board that has gone is given back, and with none claimed the list is walked
/// for the first one. The controller sees only what @p backend lists, so give it a
/// MatchingBackend. Loop thread only, like the controller.
class BoardClaim {
public:
    struct Handlers {
        /// The claimed board opened for reading and writing, now or after its access changed.
        std::function<void(board::HidDevice& board)> opened;
        /// The claimed board cannot be opened: Denied or Failed, with the errno.
        std::function<void(board::Access access, int error)> refused;
        /// The claimed board has gone and was given back.
        std::function<void()> gone;
        /// A notification found no board to claim.
        std::function<void()> none;
        /// Input reports of the claimed board; when set, each claim gets a reader.
        board::HidController::DeviceDataEvent report;
    };

    BoardClaim(board::HidBackend& backend, board::DeviceWatcher& watcher, board::EventLoop& loop,
               Handlers handlers);

    board::HidDevice* Claimed() const { return claimed_; }

private:
    void DeviceChange();

    Handlers handlers_;
    board::HidController controller_;
    board::HidDevice* claimed_ = nullptr;
    std::optional<board::Access> access_;  ///< of the claim, as last told
};

}  // namespace ctl
