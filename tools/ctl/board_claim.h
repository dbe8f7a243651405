// SPDX-License-Identifier: MIT
// The first matching board that opens, claimed and followed as the panel does it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "board/hid_controller.h"

namespace ctl {

/// Claims a board from the HID controller's list as the panel does and follows it: the first
/// board that opens for reading and writing, walking past those that do not; with none that
/// opens, the first of them stays claimed, so that its access is followed. On each
/// device-change notification a board that has gone is given back, and while none that opens
/// is claimed the list is walked again. The controller sees only what @p backend lists, so
/// give it a MatchingBackend. Loop thread only, like the controller.
class BoardClaim {
public:
    struct Handlers {
        /// The claimed board opened for reading and writing, now or after its access changed.
        std::function<void(board::HidDevice& board)> opened;
        /// No board opens, and the claimed one, at @p path, cannot be opened: Denied or
        /// Failed, with the errno.
        std::function<void(board::Access access, int error, const std::string& path)> refused;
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
    /// One step of the walk; returns whether to go on.
    bool Visit(int idx);

    Handlers handlers_;
    board::HidController controller_;
    board::HidDevice* claimed_ = nullptr;
    std::optional<board::Access> access_;  ///< of the claim, as last told
};

}  // namespace ctl
