// SPDX-License-Identifier: MIT
#include "fake_hid_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fakes {

struct FakeHidBackend::DeviceState {
    board::HidDeviceInfo info;
    PlugOptions options;
    bool gone = false;
    std::deque<Report> inputs;
    std::size_t inputs_consumed = 0;
    int opens = 0;
    int write_attempts = 0;
    int read_attempts = 0;
    int readers_waiting = 0;
    int writes_held = 0;
    std::condition_variable input_ready;
    std::condition_variable writes_released;
};

class FakeHidBackend::Handle final : public board::HidHandle {
public:
    Handle(FakeHidBackend& backend, std::shared_ptr<DeviceState> device)
        : backend_(backend),
          device_(std::move(device)),
          input_length_(device_->options.input_length) {}
    ~Handle() override {
        std::lock_guard lock(backend_.mutex_);
        --backend_.open_handles_;
        backend_.handle_closed_.notify_all();
    }

    int Write(const std::uint8_t* data, std::size_t length) override {
        RunHook(&PlugOptions::on_write);
        std::unique_lock lock(backend_.mutex_);
        ++device_->write_attempts;
        if (device_->options.hold_writes) {
            ++device_->writes_held;
            device_->writes_released.wait(lock, [&] {
                return !device_->options.hold_writes || device_->gone || backend_.closing_;
            });
            --device_->writes_held;
        }
        if (device_->gone) {
            errno = ENODEV;
            return -1;
        }
        const int forced = device_->options.write_result;
        if (forced == -1) {
            errno = device_->options.write_error;
            return -1;
        }
        const std::size_t taken =
            forced >= 0 ? std::min(length, static_cast<std::size_t>(forced)) : length;
        backend_.writes_.emplace_back(device_->info.path, Report(data, data + taken));
        return static_cast<int>(taken);
    }

    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        std::unique_lock lock(backend_.mutex_);
        ++device_->read_attempts;
        if (device_->options.read_fails) {
            errno = device_->options.read_error;
            return -1;
        }
        const auto ready = [&] {
            return device_->gone || backend_.closing_ || cancelled_ || !device_->inputs.empty();
        };
        if (timeout == board::kWaitForever) {
            ++device_->readers_waiting;
            device_->input_ready.wait(lock, ready);
            --device_->readers_waiting;
        } else if (timeout.count() > 0) {
            ++device_->readers_waiting;
            device_->input_ready.wait_for(lock, timeout, ready);
            --device_->readers_waiting;
        }
        if (device_->gone || backend_.closing_) {
            return -1;
        }
        if (cancelled_ || device_->inputs.empty()) {
            return 0;
        }
        Report report = std::move(device_->inputs.front());
        device_->inputs.pop_front();
        ++device_->inputs_consumed;
        const std::size_t n = std::min(capacity, report.size());
        std::copy_n(report.begin(), n, buffer);
        return static_cast<int>(device_->options.overstate_reads ? report.size() : n);
    }

    void CancelRead() override {
        std::lock_guard lock(backend_.mutex_);
        cancelled_ = true;
        device_->input_ready.notify_all();
    }

    std::size_t InputReportLength() const override { return input_length_; }

private:
    void RunHook(std::function<void()> PlugOptions::* hook) {
        std::function<void()> run;
        {
            std::lock_guard lock(backend_.mutex_);
            run = device_->options.*hook;
        }
        if (run) {
            run();
        }
    }

    FakeHidBackend& backend_;
    std::shared_ptr<DeviceState> device_;
    std::size_t input_length_;
    bool cancelled_ = false;  // under backend_.mutex_
};

FakeHidBackend::FakeHidBackend() = default;
FakeHidBackend::~FakeHidBackend() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    for (const auto& [path, device] : last_on_path_) {
        device->writes_released.notify_all();
        device->input_ready.notify_all();
    }
    for (const auto& device : present_) {
        device->writes_released.notify_all();
        device->input_ready.notify_all();
    }
    opens_released_.notify_all();
    if (!handle_closed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return open_handles_ == 0 && opens_in_progress_ == 0; })) {
        std::fprintf(stderr, "FakeHidBackend: %d handles still open after 30 s\n", open_handles_);
        std::abort();
    }
}

std::string FakeHidBackend::Plug(std::uint16_t vendor_id, std::uint16_t product_id,
                                 PlugOptions options) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = "/dev/fake-hidraw" + std::to_string(next_path_++);
    }
    return PlugAt(path, vendor_id, product_id, options);
}

std::string FakeHidBackend::PlugAt(const std::string& path, std::uint16_t vendor_id,
                                   std::uint16_t product_id, PlugOptions options) {
    std::lock_guard lock(mutex_);
    auto device = std::make_shared<DeviceState>();
    device->info.path = path;
    device->info.instance = "fake." + std::to_string(next_instance_++);
    device->info.vendor_id = vendor_id;
    device->info.product_id = product_id;
    device->options = options;
    present_.push_back(device);
    last_on_path_[path] = device;
    return path;
}

void FakeHidBackend::Unplug(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (const auto& device : present_) {
        if (device->info.path == path) {
            device->gone = true;
            device->input_ready.notify_all();
            device->writes_released.notify_all();
        }
    }
    std::erase_if(present_, [&](const auto& device) { return device->info.path == path; });
}

void FakeHidBackend::PushInput(const std::string& path, Report report) {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    if (it == last_on_path_.end()) {
        return;
    }
    it->second->inputs.push_back(std::move(report));
    it->second->input_ready.notify_all();
}

void FakeHidBackend::SetOpenError(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.open_error = error;
    }
}

void FakeHidBackend::SetWriteResult(const std::string& path, int result) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.write_result = result;
    }
}

void FakeHidBackend::SetWriteError(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.write_error = error;
    }
}

void FakeHidBackend::SetReadFails(const std::string& path, bool fails) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.read_fails = fails;
    }
}

void FakeHidBackend::HoldWrites(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.hold_writes = true;
    }
}

void FakeHidBackend::ReleaseWrites(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
        it->second->options.hold_writes = false;
        it->second->writes_released.notify_all();
    }
}

int FakeHidBackend::WritesHeld(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    return it == last_on_path_.end() ? 0 : it->second->writes_held;
}

void FakeHidBackend::HoldOpens() {
    std::lock_guard lock(mutex_);
    hold_opens_ = true;
}

void FakeHidBackend::ReleaseOpens() {
    std::lock_guard lock(mutex_);
    hold_opens_ = false;
    opens_released_.notify_all();
}

int FakeHidBackend::OpensHeld() const {
    std::lock_guard lock(mutex_);
    return opens_held_;
}

int FakeHidBackend::ReadAttempts(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    return it == last_on_path_.end() ? 0 : it->second->read_attempts;
}

std::vector<Report> FakeHidBackend::Writes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Report> result;
    for (const auto& [to, report] : writes_) {
        if (to == path) {
            result.push_back(report);
        }
    }
    return result;
}

std::vector<std::pair<std::string, Report>> FakeHidBackend::AllWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::size_t FakeHidBackend::TotalWrites() const {
    std::lock_guard lock(mutex_);
    return writes_.size();
}

std::pair<std::string, Report> FakeHidBackend::LastWrite() const {
    std::lock_guard lock(mutex_);
    return writes_.empty() ? std::pair<std::string, Report>{} : writes_.back();
}

int FakeHidBackend::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return open_handles_;
}

std::size_t FakeHidBackend::InputsConsumed(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    return it == last_on_path_.end() ? 0 : it->second->inputs_consumed;
}

int FakeHidBackend::WriteAttempts(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    return it == last_on_path_.end() ? 0 : it->second->write_attempts;
}

bool FakeHidBackend::ReaderWaiting(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = last_on_path_.find(path);
    return it != last_on_path_.end() && it->second->readers_waiting > 0 &&
           it->second->inputs.empty();
}

std::optional<board::HidDeviceInfo> FakeHidBackend::Describe(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++descriptions_;
    for (const auto& device : present_) {
        if (device->info.path == path) {
            return device->info;
        }
    }
    return std::nullopt;
}

int FakeHidBackend::OpenCalls(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = open_calls_.find(path);
    return it == open_calls_.end() ? 0 : it->second;
}

int FakeHidBackend::Enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

int FakeHidBackend::Descriptions() const {
    std::lock_guard lock(mutex_);
    return descriptions_;
}

std::vector<board::HidDeviceInfo> FakeHidBackend::Enumerate() {
    std::lock_guard lock(mutex_);
    ++enumerations_;
    std::vector<board::HidDeviceInfo> infos;
    for (const auto& device : present_) {
        infos.push_back(device->info);
    }
    return infos;
}

board::OpenResult FakeHidBackend::Open(const std::string& path) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = last_on_path_.find(path); it != last_on_path_.end()) {
            hook = it->second->options.on_open;
        }
    }
    if (hook) {
        hook();
    }
    std::unique_lock lock(mutex_);
    ++open_calls_[path];
    if (hold_opens_) {
        ++opens_held_;
        ++opens_in_progress_;
        opens_released_.wait(lock, [this] { return !hold_opens_ || closing_; });
        --opens_held_;
        --opens_in_progress_;
        handle_closed_.notify_all();
        if (closing_) {
            return {nullptr, EINTR};
        }
    }
    const auto it = std::find_if(present_.begin(), present_.end(),
                                 [&](const auto& device) { return device->info.path == path; });
    if (it == present_.end()) {
        return {nullptr, ENOENT};
    }
    DeviceState& device = **it;
    if (device.options.open_error != 0 && device.opens++ >= device.options.opens_before_error) {
        return {nullptr, device.options.open_error};
    }
    ++open_handles_;
    return {std::make_unique<Handle>(*this, *it), 0};
}

}  // namespace fakes
