// SPDX-License-Identifier: MIT
#include "board_claim.h"

#include <filesystem>
#include <system_error>

namespace board {
namespace {

/// @p path with links resolved as far as they exist; @p path itself when that fails.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

bool BoardChoice::AtDevice(const HidDeviceInfo& info) const {
    return device.empty() || info.path == device || Resolved(info.path) == Resolved(device);
}

bool BoardChoice::Chosen(const HidDeviceInfo& info, const SerialOf& serial_of) const {
    return AtDevice(info) && (serial.empty() || (serial_of && serial_of(info.path) == serial));
}

bool BoardChoice::Matches(const HidDeviceInfo& info, const SerialOf& serial_of) const {
    return info.vendor_id == vendor_id && info.product_id == product_id && Chosen(info, serial_of);
}

std::vector<HidDeviceInfo> SharingSerial(const BoardChoice& choice,
                                         const std::vector<HidDeviceInfo>& devices,
                                         const SerialOf& serial_of, SerialSharers sharers) {
    if (choice.serial.empty()) return {};
    std::vector<HidDeviceInfo> sharing;
    for (const HidDeviceInfo& info : devices) {
        const bool counted = sharers == SerialSharers::AnyDevices ? choice.Chosen(info, serial_of)
                                                                  : choice.Matches(info, serial_of);
        if (counted) sharing.push_back(info);
    }
    if (sharing.size() < 2) sharing.clear();
    return sharing;
}

BoardClaim::BoardClaim(HidController& controller, BoardChoice choice, SerialOf serial_of,
                       Handlers handlers)
    : controller_(controller),
      choice_(std::move(choice)),
      serial_of_(std::move(serial_of)),
      handlers_(std::move(handlers)) {}

void BoardClaim::Follow() {
    controller_.SetOnDeviceChange([this] { DeviceChange(); });
    controller_.SetOnEnumerate([this](HidDevice& device, int idx) { return Visit(device, idx); });
}

void BoardClaim::DeviceChange() {
    if (claimed_ != nullptr && !claimed_->PluggedIn()) {
        controller_.CheckIn(claimed_);
        access_.reset();
        if (handlers_.gone) handlers_.gone();
    }
    if (claimed_ == nullptr || claimed_->AccessState() != Access::ReadWrite) {
        // Detached, or claimed a board that cannot be opened: a board that opens is claimed
        // in its place.
        controller_.Enumerate();
    }
    if (claimed_ == nullptr) {
        if (handlers_.none) handlers_.none();
        return;
    }
    if (!NoteAccess()) return;
    if (*access_ == Access::ReadWrite) {
        // Its first report could not reach it, or it was claimed while the list was walked.
        if (handlers_.opened) handlers_.opened(*claimed_);
    } else if (handlers_.refused) {
        handlers_.refused(*claimed_);
    }
}

bool BoardClaim::Visit(HidDevice& device, int idx) {
    const HidDeviceInfo info{device.Path(), {}, device.VendorID(), device.ProductID()};
    if (!choice_.Matches(info, serial_of_)) return true;
    HidDevice* candidate = nullptr;
    if (!controller_.CheckOutByIndex(candidate, idx)) return true;
    const bool opened = candidate->AccessState() == Access::ReadWrite;
    if (!opened && claimed_ != nullptr) {
        // The first board that cannot be opened stays claimed until one that opens is found.
        controller_.CheckIn(candidate);
        return true;
    }
    if (claimed_ != nullptr) controller_.CheckIn(claimed_);
    claimed_ = candidate;
    access_.reset();
    if (handlers_.claimed) handlers_.claimed(*claimed_);
    return !opened;
}

bool BoardClaim::NoteAccess() {
    const std::optional<Access> now =
        claimed_ != nullptr ? std::optional(claimed_->AccessState()) : std::nullopt;
    if (now == access_) return false;
    access_ = now;
    return true;
}

}  // namespace board
