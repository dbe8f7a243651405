// SPDX-License-Identifier: MIT
#include "hid_controller.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "cause_text.h"

namespace board {

std::string HidDevice::ReaderErrorText() const {
    const int error = ReaderError();
    return error == 0 ? std::string() : CauseText(error);
}

std::string HidDevice::WriteErrorText() const {
    if (WriteState() != WriteStatus::Failed) {
        return {};
    }
    const int error = WriteError();
    return CauseText(error != 0 ? error : EIO);
}

struct HidController::ListedDevice {
    ListedDevice(HidController& controller, const HidDeviceInfo& info)
        : link(info, controller.link_context_, controller.LinkEvents(*this)) {}

    DeviceLink link;
    HidDevice device{link};
    bool read_failure_told = false;  // the next report is told as reads working again
};

HidController::HidController(std::shared_ptr<HidBackend> backend, DeviceWatcher& watcher,
                             EventLoop& loop)
    : backend_(std::move(backend)),
      watcher_(watcher),
      loop_(loop),
      opener_(backend_, loop),
      link_context_{.backend = *backend_, .loop = loop, .opener = opener_, .open_wait = kOpenWait} {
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
    retry_disarm_.reset();
    retry_timer_.reset();
    watcher_.Stop();
    devices_.clear();
}

HidDevice* HidController::At(std::size_t idx) const {
    return &devices_.at(idx)->device;
}

DeviceLink::Events HidController::LinkEvents(ListedDevice& listed) {
    return {
        .report =
            [this, &listed](const std::vector<std::uint8_t>& report) {
                if (listed.read_failure_told) {
                    listed.read_failure_told = false;
                    if (on_read_status_change_) {
                        on_read_status_change_(listed.device);
                        if (!Lists(&listed) || !listed.link.CheckedOut()) {
                            return;  // the handler released it
                        }
                    }
                }
                if (on_device_data_ && !report.empty()) {
                    on_device_data_(listed.device, report[0], report.data() + 1, report.size() - 1);
                }
            },
        .reader_ended = [this, &listed] { ReaderEnded(listed); },
        .opening_ended =
            [this] {
                // Opening gave way to an access state the program has not seen.
                if (!handling_change_) {
                    RaiseDeviceChange();
                }
            },
        .write_status_changed =
            [this, &listed] {
                if (on_write_status_change_) {
                    on_write_status_change_(listed.device);
                }
            },
        .retry_wanted = [this] { ArmRetry(); },
    };
}

void HidController::Append(const HidDeviceInfo& info) {
    devices_.push_back(std::make_unique<ListedDevice>(*this, info));
}

bool HidController::Rescan() {
    const std::vector<HidDeviceInfo> present = backend_->Enumerate();
    std::set<std::string> present_keys;
    for (const HidDeviceInfo& info : present) {
        present_keys.insert(info.Key());
    }

    bool changed = false;
    for (const auto& listed : devices_) {
        if (listed->link.PluggedIn() && !present_keys.contains(listed->link.Info().Key())) {
            listed->link.MarkGone();
            changed = true;
        }
    }
    DropGone();

    std::set<std::string> listed_keys;
    for (const auto& listed : devices_) {
        if (listed->link.PluggedIn()) {
            listed_keys.insert(listed->link.Info().Key());
        }
    }
    for (const HidDeviceInfo& info : present) {
        if (listed_keys.insert(info.Key()).second) {
            Append(info);
            changed = true;
        }
    }
    return changed;
}

bool HidController::MarkGone(const std::string& path) {
    bool gone = false;
    for (const auto& listed : devices_) {
        if (listed->link.PluggedIn() && listed->link.Info().path == path) {
            listed->link.MarkGone();
            gone = true;
        }
    }
    return gone;
}

bool HidController::ApplyChanges(const DeviceChanges& changes) {
    bool changed = false;
    for (const std::string& path : changes.removed) {
        changed = MarkGone(path) || changed;
    }
    for (const std::string& path : changes.added) {
        const std::optional<HidDeviceInfo> info = backend_->Describe(path);
        const bool listed =
            info && std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
                return entry->link.PluggedIn() && entry->link.Info().Key() == info->Key();
            });
        if (listed) {
            continue;  // a change of the same device: its permissions, say
        }
        changed = MarkGone(path) || changed;  // another device had the node before
        if (info) {
            Append(*info);
            changed = true;
        }
    }
    DropGone();
    return changed;
}

void HidController::DropGone() {
    std::erase_if(devices_, [](const auto& listed) {
        return !listed->link.PluggedIn() && !listed->link.CheckedOut();
    });
}

void HidController::DeviceChange() {
    if (handling_change_) {
        return;
    }
    // The nodes the events named, when the watcher knows them; a full listing otherwise.
    const std::optional<DeviceChanges> changes = watcher_.LastChanges();
    const bool listed_changed = changes ? ApplyChanges(*changes) : Rescan();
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
        HidDevice& device = devices_[i]->device;
        if (!device.PluggedIn()) {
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
    ListedDevice& candidate = *devices_[static_cast<std::size_t>(idx)];
    if (candidate.link.CheckedOut() || !candidate.link.PluggedIn()) {
        return false;
    }
    candidate.link.CheckOut();
    device = &candidate.device;
    return true;
}

void HidController::CheckIn(HidDevice*& device) {
    HidDevice* const released = device;
    device = nullptr;
    if (released == nullptr) {
        return;
    }
    const auto it = std::find_if(devices_.begin(), devices_.end(), [released](const auto& listed) {
        return &listed->device == released;
    });
    if (it == devices_.end()) {
        return;
    }
    (*it)->link.CheckIn();
    if (!(*it)->link.PluggedIn()) {
        devices_.erase(it);
    }
}

bool HidController::RetryAccess() {
    bool gained = false;
    for (const auto& listed : devices_) {
        gained = listed->link.Retry() || gained;
    }
    return gained;
}

void HidController::ArmRetry() {
    retry_disarm_.reset();
    if (!retry_timer_) {
        retry_timer_ = loop_.Every(kAccessRetryInterval, [this] { RetryTick(); });
    }
}

void HidController::RetryTick() {
    if (RetryAccess() && !handling_change_) {
        RaiseDeviceChange();
    }
    const bool more = std::any_of(devices_.begin(), devices_.end(),
                                  [](const auto& listed) { return listed->link.NeedsRetry(); });
    if (!more && !retry_disarm_) {
        // A tick does not end its own timer; a posted call does, unless a retry comes first.
        retry_disarm_ = loop_.PostCancellable([this] {
            retry_timer_.reset();
            retry_disarm_.reset();
        });
    }
}

void HidController::ReaderEnded(ListedDevice& listed) {
    if (!handling_change_) {
        // The reader's end is often the first sign that the device has gone.
        if (Rescan()) {
            RaiseDeviceChange();
        }
    }
    // The handler may have released the device, and the release removed it.
    if (!Lists(&listed) || !listed.link.CheckedOut() || !listed.link.PluggedIn()) {
        return;
    }
    if (on_read_status_change_ && listed.link.ReaderError() != 0) {
        listed.read_failure_told = true;
        on_read_status_change_(listed.device);
        // The handler may have released the device too.
        if (!Lists(&listed) || !listed.link.CheckedOut()) {
            return;
        }
    }
    listed.link.RestartReader();
}

bool HidController::Lists(const ListedDevice* listed) const {
    return std::any_of(devices_.begin(), devices_.end(),
                       [listed](const auto& entry) { return entry.get() == listed; });
}

}  // namespace board
