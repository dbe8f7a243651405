// SPDX-License-Identifier: MIT
#include "matching_backend.h"

#include <algorithm>
#include <filesystem>

namespace ctl {
namespace {

/// @p path with links resolved as far as they exist; @p path itself when that fails.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

BoardMatch BoardMatch::Of(const CommonOptions& common) {
    return {common.vendor_id, common.product_id, common.device, common.serial};
}

bool BoardMatch::AtDevice(const board::HidDeviceInfo& info) const {
    return device.empty() || info.path == device || Resolved(info.path) == Resolved(device);
}

bool BoardMatch::Chosen(const board::HidDeviceInfo& info, const SerialOf& serial_of) const {
    return AtDevice(info) && (serial.empty() || (serial_of && serial_of(info.path) == serial));
}

bool BoardMatch::Matches(const board::HidDeviceInfo& info, const SerialOf& serial_of) const {
    return info.vendor_id == vendor_id && info.product_id == product_id && Chosen(info, serial_of);
}

std::vector<board::HidDeviceInfo> MatchingBackend::Enumerate() {
    std::vector<board::HidDeviceInfo> devices = system_.Enumerate();
    std::erase_if(devices, [this](const auto& info) { return !match_.Matches(info, serial_of_); });
    return devices;
}

}  // namespace ctl
