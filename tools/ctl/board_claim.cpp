// SPDX-License-Identifier: MIT
#include "board_claim.h"

namespace ctl {

BoardClaim::BoardClaim(board::HidBackend& backend, board::DeviceWatcher& watcher,
                       board::EventLoop& loop, Handlers handlers)
    : handlers_(std::move(handlers)), controller_(backend, watcher, loop) {
    // A command has nothing else to do meanwhile: it waits for the system's open, however long.
    controller_.SetOpenWait(board::kWaitForever);
    controller_.SetOnDeviceChange([this] { DeviceChange(); });
    controller_.SetOnEnumerate(
        [this](board::HidDevice& /*device*/, int idx) { return Visit(idx); });
    if (handlers_.report) controller_.SetOnDeviceData(handlers_.report);
}

bool BoardClaim::Visit(int idx) {
    board::HidDevice* candidate = nullptr;
    if (!controller_.CheckOutByIndex(candidate, idx)) return true;
    const bool opened = candidate->AccessState() == board::Access::ReadWrite;
    if (!opened && claimed_ != nullptr) {
        // The first board that cannot be opened stays claimed until one that opens is found.
        controller_.CheckIn(candidate);
        return true;
    }
    if (claimed_ != nullptr) controller_.CheckIn(claimed_);
    claimed_ = candidate;
    return !opened;
}

void BoardClaim::DeviceChange() {
    if (claimed_ != nullptr && !claimed_->PluggedIn()) {
        controller_.CheckIn(claimed_);
        access_.reset();
        if (handlers_.gone) handlers_.gone();
    }
    if (claimed_ == nullptr || claimed_->AccessState() != board::Access::ReadWrite) {
        controller_.Enumerate();
    }
    if (claimed_ == nullptr) {
        if (handlers_.none) handlers_.none();
        return;
    }
    const board::Access access = claimed_->AccessState();
    if (access == access_) return;
    access_ = access;
    if (access == board::Access::ReadWrite) {
        if (handlers_.opened) handlers_.opened(*claimed_);
    } else if (handlers_.refused) {
        handlers_.refused(access, claimed_->AccessError(), claimed_->Path());
    }
}

}  // namespace ctl
