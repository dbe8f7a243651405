// SPDX-License-Identifier: MIT
#include "hid_controller.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "device_reader.h"

namespace board {

HidDevice::HidDevice(HidBackend& backend, HidDeviceInfo info)
    : backend_(backend), info_(std::move(info)) {}

HidDevice::~HidDevice() {
    CloseHandles();
}

Access HidDevice::AccessState() const {
    if (!checked_out_) return Access::Failed;
    if (access_error_ == 0) return Access::ReadWrite;
    return access_error_ == EACCES || access_error_ == EPERM ? Access::Denied : Access::Failed;
}

void HidDevice::CloseHandles() {
    reader_.reset();
    write_handle_.reset();
}

bool HidDevice::WriteOutputReport(const std::uint8_t* data, std::size_t length,
                                  std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (!plugged_in_ || data == nullptr || length == 0) {
        return false;
    }
    if (!write_handle_) {
        OpenResult opened = backend_.Open(info_.path);
        if (!opened.handle) {
            return false;
        }
        write_handle_ = std::move(opened.handle);
    }
    const int n = write_handle_->Write(data, length);
    if (n < 0) {
        return false;
    }
    if (written != nullptr) {
        *written = static_cast<std::size_t>(n);
    }
    return static_cast<std::size_t>(n) == length;
}

HidController::HidController(HidBackend& backend, DeviceWatcher& watcher, EventLoop& loop)
    : backend_(backend), watcher_(watcher), loop_(loop) {
    // Watch first, then list: a device that comes in between is listed or notified, or both.
    watcher_.Start(loop_, std::bind_front(&HidController::DeviceChange, this));
    Rescan();
    first_notification_ = loop_.PostCancellable([this] {
        // The list was built a moment ago; devices that came since raise their own watcher
        // notification.
        if (!handling_change_) {
            RaiseDeviceChange();
        }
    });
}

HidController::~HidController() {
    first_notification_.reset();
    watcher_.Stop();
    devices_.clear();
}

bool HidController::Rescan() {
    const std::vector<HidDeviceInfo> present = backend_.Enumerate();
    std::set<std::string> present_keys;
    for (const HidDeviceInfo& info : present) {
        present_keys.insert(info.Key());
    }

    bool changed = false;
    for (const auto& device : devices_) {
        if (device->plugged_in_ && !present_keys.contains(device->info_.Key())) {
            device->plugged_in_ = false;
            device->CloseHandles();
            changed = true;
        }
    }
    std::erase_if(devices_,
                  [](const auto& device) { return !device->plugged_in_ && !device->checked_out_; });

    std::set<std::string> listed_keys;
    for (const auto& device : devices_) {
        if (device->plugged_in_) {
            listed_keys.insert(device->info_.Key());
        }
    }
    for (const HidDeviceInfo& info : present) {
        if (listed_keys.insert(info.Key()).second) {
            devices_.push_back(std::unique_ptr<HidDevice>(new HidDevice(backend_, info)));
            changed = true;
        }
    }
    return changed;
}

void HidController::DeviceChange() {
    if (handling_change_) {
        return;
    }
    const bool listed_changed = Rescan();
    const bool access_gained = RetryAccess();
    if (listed_changed || access_gained) {
        RaiseDeviceChange();
    }
}

void HidController::RaiseDeviceChange() {
    if (!on_device_change_) {
        return;
    }
    handling_change_ = true;
    on_device_change_();
    handling_change_ = false;
}

int HidController::Enumerate() {
    int visited = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        HidDevice& device = *devices_[i];
        if (!device.plugged_in_) {
            continue;
        }
        ++visited;
        const bool go_on = on_enumerate_ ? on_enumerate_(device, static_cast<int>(i)) : true;
        if (!go_on) {
            break;
        }
    }
    return visited;
}

bool HidController::CheckOutByIndex(HidDevice*& device, int idx) {
    device = nullptr;
    if (idx < 0 || static_cast<std::size_t>(idx) >= devices_.size()) {
        return false;
    }
    HidDevice& candidate = *devices_[static_cast<std::size_t>(idx)];
    if (candidate.checked_out_ || !candidate.plugged_in_) {
        return false;
    }
    candidate.checked_out_ = true;
    OpenForUse(candidate);
    device = &candidate;
    return true;
}

void HidController::OpenForUse(HidDevice& device) {
    device.access_error_ = 0;
    OpenResult for_writes = backend_.Open(device.info_.path);
    if (!for_writes.handle) {
        device.access_error_ = for_writes.error != 0 ? for_writes.error : EIO;
        return;
    }
    device.write_handle_ = std::move(for_writes.handle);
    if (!on_device_data_) {
        return;
    }
    OpenResult for_reads = backend_.Open(device.info_.path);
    if (!for_reads.handle) {
        return;
    }
    device.reader_ = std::make_unique<DeviceReader>(
        std::move(for_reads.handle), loop_,
        std::bind_front(&HidController::DeliverReport, this, std::ref(device)),
        kDevThreadSleepTime);
}

bool HidController::RetryAccess() {
    bool gained = false;
    for (const auto& device : devices_) {
        if (device->checked_out_ && device->plugged_in_ && device->access_error_ != 0) {
            OpenForUse(*device);
            gained = gained || device->access_error_ == 0;
        }
    }
    return gained;
}

void HidController::CheckIn(HidDevice*& device) {
    HidDevice* const released = device;
    device = nullptr;
    if (released == nullptr) {
        return;
    }
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [released](const auto& d) { return d.get() == released; });
    if (it == devices_.end()) {
        return;
    }
    released->CloseHandles();
    released->checked_out_ = false;
    released->access_error_ = 0;
    if (!released->plugged_in_) {
        devices_.erase(it);
    }
}

void HidController::DeliverReport(HidDevice& device, const std::vector<std::uint8_t>& report) {
    if (!on_device_data_ || report.empty()) {
        return;
    }
    on_device_data_(device, report[0], report.data() + 1, report.size() - 1);
}

}  // namespace board
