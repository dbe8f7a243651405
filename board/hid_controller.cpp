// SPDX-License-Identifier: MIT
#include "hid_controller.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "device_reader.h"
#include "device_writer.h"

namespace board {
namespace {

/// How often a pending write is looked at for a stall.
constexpr auto kStallCheckInterval = HidController::kWriteStallTime / 10;
/// A reader that ended sooner than this after its start is not started again at once. Half
/// the retry interval, so that a retry tick that comes a little early still starts it.
constexpr auto kReaderRestartGap = HidController::kAccessRetryInterval / 2;

bool StartedMomentsAgo(std::chrono::steady_clock::time_point started) {
    return std::chrono::steady_clock::now() - started < kReaderRestartGap;
}

}  // namespace

HidDevice::HidDevice(HidController& controller, HidDeviceInfo info)
    : controller_(controller), info_(std::move(info)) {}

HidDevice::~HidDevice() {
    CloseHandles();
}

Access HidDevice::AccessState() const {
    if (!checked_out_) return Access::Failed;
    if (!writer_ && writer_open_) return Access::Opening;
    if (access_error_ == 0) return Access::ReadWrite;
    return access_error_ == EACCES || access_error_ == EPERM ? Access::Denied : Access::Failed;
}

std::string HidDevice::AccessErrorText() const {
    return access_error_ == 0 ? std::string() : std::generic_category().message(access_error_);
}

std::string HidDevice::NoPermissionAdvice() const {
    return controller_.backend_.NoPermissionAdvice(info_.path);
}

int HidDevice::WriteError() const {
    return write_status_ == WriteStatus::Failed && writer_ ? writer_->Now().error : 0;
}

bool HidDevice::HasReader() const {
    return reader_ != nullptr && reader_->Running();
}

bool HidDevice::InputPending() const {
    return reader_ != nullptr && reader_->Pending();
}

void HidDevice::CloseHandles() {
    writer_open_.reset();
    reader_open_.reset();
    reader_start_.reset();
    reader_handle_.reset();
    reader_.reset();
    first_after_check_out_ = false;
    hand_over_.reset();
    outgoing_.clear();
    stall_check_end_.reset();
    stall_check_.reset();
    writer_.reset();
    write_status_ = WriteStatus::Responding;
}

bool HidDevice::EnsureWriter() {
    if (writer_ || !plugged_in_) {
        return writer_ != nullptr;
    }
    if (checked_out_) {
        controller_.OpenForUse(*this);
        return writer_ != nullptr;
    }
    OpenResult opened = controller_.backend_.Open(info_.path);
    if (opened.handle) {
        writer_ =
            std::make_unique<DeviceWriter>(std::move(opened.handle), controller_.loop_,
                                           std::bind_front(&HidDevice::WritesCompleted, this));
    }
    return writer_ != nullptr;
}

void HidDevice::SubmitOutputReport(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0 || !EnsureWriter()) {
        return;
    }
    DeviceWriter::Report report(data, data + length);
    if (first_after_check_out_) {
        // The claim's report goes out at once, not behind the repaint the claim causes.
        first_after_check_out_ = false;
        writer_->Submit(std::move(report));
        WatchWrites();
        return;
    }
    if (outgoing_.size() < 2) {
        outgoing_.push_back(std::move(report));
    } else {
        outgoing_.back() = std::move(report);  // the writer would keep only the newest
    }
    if (!hand_over_) {
        hand_over_ = controller_.loop_.PostCancellable([this] { HandOverOutgoing(); });
    }
    WatchWrites();
}

void HidDevice::HandOverOutgoing() {
    hand_over_.reset();
    std::vector<DeviceWriter::Report> reports;
    reports.swap(outgoing_);
    for (DeviceWriter::Report& report : reports) {
        writer_->Submit(std::move(report));
    }
}

bool HidDevice::WriteOutputReport(const std::uint8_t* data, std::size_t length,
                                  std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (data == nullptr || length == 0 || !EnsureWriter()) {
        return false;
    }
    HandOverOutgoing();  // after the reports handed over before it
    const int n = writer_->WriteAndWait(DeviceWriter::Report(data, data + length));
    if (n < 0) {
        return false;  // errno as the write left it
    }
    if (written != nullptr) {
        *written = static_cast<std::size_t>(n);
    }
    return static_cast<std::size_t>(n) == length;
}

bool HidDevice::WritePending() const {
    if (!writer_) {
        return false;
    }
    const DeviceWriter::Progress progress = writer_->Now();
    return !outgoing_.empty() || progress.writing || progress.waiting || progress.untold;
}

void HidDevice::WritesCompleted() {
    RefreshWriteStatus();
    WatchWrites();
}

void HidDevice::RefreshWriteStatus() {
    const DeviceWriter::Progress progress = writer_->Now();
    if (progress.writing && std::chrono::steady_clock::now() - progress.writing_since >=
                                HidController::kWriteStallTime) {
        SetWriteStatus(WriteStatus::Stalled);
    } else if (progress.failing) {
        SetWriteStatus(WriteStatus::Failed);
    } else if (!progress.writing) {
        SetWriteStatus(WriteStatus::Responding);
    }
    // A write under way that has not stalled leaves the status as the last one left it.
}

void HidDevice::WatchWrites() {
    stall_check_end_.reset();
    if (!stall_check_) {
        stall_check_ = controller_.loop_.Every(kStallCheckInterval, [this] { CheckStall(); });
    }
}

void HidDevice::CheckStall() {
    RefreshWriteStatus();
    const DeviceWriter::Progress progress = writer_->Now();
    if (outgoing_.empty() && !progress.writing && !progress.waiting && !stall_check_end_) {
        // Idle with nothing owed: the check ends, from a posted call, as a tick does not end
        // its own timer. It stays through a drag rather than being set up again for every
        // change, and through the pauses between tries of an owed report.
        stall_check_end_ = controller_.loop_.PostCancellable([this] {
            stall_check_.reset();
            stall_check_end_.reset();
        });
    }
}

void HidDevice::SetWriteStatus(WriteStatus status) {
    if (status == write_status_) {
        return;
    }
    write_status_ = status;
    if (checked_out_ && controller_.on_write_status_change_) {
        controller_.on_write_status_change_(*this);
    }
}

HidController::HidController(HidBackend& backend, DeviceWatcher& watcher, EventLoop& loop)
    : backend_(backend), watcher_(watcher), loop_(loop), opener_(backend, loop) {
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
    DropGone();

    std::set<std::string> listed_keys;
    for (const auto& device : devices_) {
        if (device->plugged_in_) {
            listed_keys.insert(device->info_.Key());
        }
    }
    for (const HidDeviceInfo& info : present) {
        if (listed_keys.insert(info.Key()).second) {
            devices_.push_back(std::unique_ptr<HidDevice>(new HidDevice(*this, info)));
            changed = true;
        }
    }
    return changed;
}

bool HidController::MarkGone(const std::string& path) {
    bool gone = false;
    for (const auto& device : devices_) {
        if (device->plugged_in_ && device->info_.path == path) {
            device->plugged_in_ = false;
            device->CloseHandles();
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
        const std::optional<HidDeviceInfo> info = backend_.Describe(path);
        const bool listed =
            info && std::any_of(devices_.begin(), devices_.end(), [&](const auto& device) {
                return device->plugged_in_ && device->info_.Key() == info->Key();
            });
        if (listed) {
            continue;  // a change of the same device: its permissions, say
        }
        changed = MarkGone(path) || changed;  // another device had the node before
        if (info) {
            devices_.push_back(std::unique_ptr<HidDevice>(new HidDevice(*this, *info)));
            changed = true;
        }
    }
    DropGone();
    return changed;
}

void HidController::DropGone() {
    std::erase_if(devices_,
                  [](const auto& device) { return !device->plugged_in_ && !device->checked_out_; });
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
    // Both opens are asked for at once, and the writer's thread starts meanwhile: the reader's
    // open, the writer's start and the writer's open overlap.
    std::unique_ptr<NodeOpener::Request> for_writes =
        AskOpen(candidate, &HidController::WriterOpenedLate);
    std::unique_ptr<NodeOpener::Request> for_reads =
        on_device_data_ ? AskOpen(candidate, &HidController::ReaderOpenedLate) : nullptr;
    auto writer = std::make_unique<DeviceWriter>(
        loop_, std::bind_front(&HidDevice::WritesCompleted, &candidate));
    if (std::optional<OpenResult> opened =
            AwaitOpen(std::move(for_writes), candidate.writer_open_)) {
        TakeWriteHandle(candidate, std::move(*opened), std::move(writer));
    }
    candidate.first_after_check_out_ = candidate.writer_ != nullptr;
    if (candidate.writer_) {
        PrepareReader(candidate, std::move(for_reads));
    }
    device = &candidate;
    return true;
}

void HidController::PrepareReader(HidDevice& device, std::unique_ptr<NodeOpener::Request> asked) {
    if (!device.writer_ || !on_device_data_) {
        return;
    }
    // The reader's handle is opened now, so that the system keeps every report from here on;
    // its thread starts once what the program sends right after the check-out is on its way.
    if (!asked) {
        asked = AskOpen(device, &HidController::ReaderOpenedLate);
    }
    std::optional<OpenResult> for_reads = AwaitOpen(std::move(asked), device.reader_open_);
    if (for_reads && for_reads->handle) {
        device.reader_handle_ = std::move(for_reads->handle);
    }
    device.reader_start_ = loop_.PostCancellable([this, &device] {
        device.reader_start_.reset();
        OpenReader(device);
    });
}

void HidController::OpenForUse(HidDevice& device) {
    OpenWriter(device);
    OpenReader(device);
}

std::unique_ptr<NodeOpener::Request> HidController::AskOpen(HidDevice& device, LateOpen late) {
    return opener_.Ask(device.info_.path, std::bind_front(late, this, std::ref(device)));
}

std::optional<OpenResult> HidController::AwaitOpen(std::unique_ptr<NodeOpener::Request> request,
                                                   std::unique_ptr<NodeOpener::Request>& pending) {
    std::optional<OpenResult> opened = request->Wait(open_wait_);
    if (!opened) {
        pending = std::move(request);
    }
    return opened;
}

void HidController::OpenWriter(HidDevice& device) {
    if (device.writer_ || device.writer_open_) {
        return;
    }
    std::optional<OpenResult> for_writes =
        AwaitOpen(AskOpen(device, &HidController::WriterOpenedLate), device.writer_open_);
    if (for_writes) {
        TakeWriteHandle(device, std::move(*for_writes));
    }
}

void HidController::TakeWriteHandle(HidDevice& device, OpenResult opened,
                                    std::unique_ptr<DeviceWriter> started) {
    if (!opened.handle) {
        device.access_error_ = opened.error != 0 ? opened.error : EIO;
        ArmRetry();
        return;
    }
    device.access_error_ = 0;
    if (started) {
        started->Attach(std::move(opened.handle));
        device.writer_ = std::move(started);
    } else {
        device.writer_ = std::make_unique<DeviceWriter>(
            std::move(opened.handle), loop_, std::bind_front(&HidDevice::WritesCompleted, &device));
    }
}

void HidController::WriterOpenedLate(HidDevice& device, OpenResult opened) {
    device.writer_open_.reset();
    TakeWriteHandle(device, std::move(opened));
    if (device.writer_) {
        // Its first report is the claim's, however late.
        device.first_after_check_out_ = true;
        PrepareReader(device);
    }
    // Opening gave way to an access state the program has not seen.
    if (!handling_change_) {
        RaiseDeviceChange();
    }
}

void HidController::ReaderOpenedLate(HidDevice& device, OpenResult opened) {
    device.reader_open_.reset();
    if (!opened.handle) {
        device.reader_error_ = opened.error != 0 ? opened.error : EIO;
        ArmRetry();
    } else if (device.reader_start_) {
        device.reader_handle_ = std::move(opened.handle);  // for the reader about to start
    } else if (!device.HasReader()) {
        StartReader(device, std::move(opened.handle));
    }
}

void HidController::OpenReader(HidDevice& device) {
    if (!on_device_data_ || !device.writer_ || device.HasReader() || device.reader_open_) {
        return;
    }
    device.reader_.reset();  // one that ended by itself
    std::unique_ptr<HidHandle> handle = std::move(device.reader_handle_);
    if (!handle) {
        std::optional<OpenResult> for_reads =
            AwaitOpen(AskOpen(device, &HidController::ReaderOpenedLate), device.reader_open_);
        if (!for_reads) {
            return;
        }
        if (!for_reads->handle) {
            device.reader_error_ = for_reads->error != 0 ? for_reads->error : EIO;
            ArmRetry();
            return;
        }
        handle = std::move(for_reads->handle);
    }
    StartReader(device, std::move(handle));
}

void HidController::StartReader(HidDevice& device, std::unique_ptr<HidHandle> handle) {
    device.reader_error_ = 0;
    device.reader_started_ = std::chrono::steady_clock::now();
    device.reader_ = std::make_unique<DeviceReader>(
        std::move(handle), loop_,
        std::bind_front(&HidController::DeliverReport, this, std::ref(device)),
        std::bind_front(&HidController::ReaderEnded, this, std::ref(device)));
}

bool HidController::NeedsRetry(const HidDevice& device) const {
    // An open that goes on is not asked for again: its result comes.
    return device.checked_out_ && device.plugged_in_ && !device.writer_open_ &&
           !device.reader_open_ &&
           (device.access_error_ != 0 || (on_device_data_ && !device.HasReader()));
}

bool HidController::RetryAccess() {
    bool gained = false;
    for (const auto& device : devices_) {
        if (!NeedsRetry(*device)) {
            continue;
        }
        const bool lacked_access = device->access_error_ != 0;
        if (!lacked_access && StartedMomentsAgo(device->reader_started_)) {
            continue;  // its reader ended moments after it started: not again so soon
        }
        OpenForUse(*device);
        gained = gained || (lacked_access && device->access_error_ == 0);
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
                                  [this](const auto& d) { return NeedsRetry(*d); });
    if (!more && !retry_disarm_) {
        // A tick does not end its own timer; a posted call does, unless a retry comes first.
        retry_disarm_ = loop_.PostCancellable([this] {
            retry_timer_.reset();
            retry_disarm_.reset();
        });
    }
}

void HidController::ReaderEnded(HidDevice& device) {
    device.reader_.reset();
    if (!handling_change_) {
        // The reader's end is often the first sign that the device has gone.
        if (Rescan()) {
            RaiseDeviceChange();
        }
    }
    // The handler may have released the device, and the release removed it.
    if (!Listed(&device) || !device.checked_out_ || !device.plugged_in_) {
        return;
    }
    if (!StartedMomentsAgo(device.reader_started_)) {
        OpenReader(device);
    }
    if (NeedsRetry(device)) {
        ArmRetry();
    }
}

bool HidController::Listed(const HidDevice* device) const {
    return std::any_of(devices_.begin(), devices_.end(),
                       [device](const auto& d) { return d.get() == device; });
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
    released->reader_error_ = 0;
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
