// SPDX-License-Identifier: MIT
#include "bench/sink_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace bench {

class SinkBackend::Handle final : public board::HidHandle {
public:
    explicit Handle(SinkBackend& backend) : backend_(backend) {}
    ~Handle() override {
        std::lock_guard lock(backend_.mutex_);
        --backend_.open_handles_;
        backend_.handle_closed_.notify_all();
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int Write(const std::uint8_t* data, std::size_t length) override {
        return backend_.Write(data, length);
    }
    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        return backend_.Read(buffer, capacity, timeout, cancelled_);
    }
    void CancelRead() override {
        {
            std::lock_guard lock(backend_.mutex_);
            cancelled_ = true;
        }
        backend_.input_ready_.notify_all();
    }
    std::size_t InputReportLength() const override { return kInputLength; }

private:
    SinkBackend& backend_;
    bool cancelled_ = false;  // under backend_.mutex_
};

SinkBackend::~SinkBackend() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    input_ready_.notify_all();
    handle_closed_.wait(lock, [this] { return open_handles_ == 0; });
}

std::array<std::uint8_t, board::kReportSize> SinkBackend::LastWrite() const {
    std::lock_guard lock(mutex_);
    return last_write_;
}

int SinkBackend::Write(const std::uint8_t* data, std::size_t length) {
    writer_thread_ = static_cast<int>(gettid());
    {
        std::lock_guard lock(mutex_);
        std::memcpy(last_write_.data(), data, std::min(length, last_write_.size()));
    }
    if (writes_++ == 0 && on_first_write_) {
        on_first_write_();
    }
    return static_cast<int>(length);
}

int SinkBackend::Read(std::uint8_t* buffer, std::size_t capacity, std::chrono::milliseconds timeout,
                      const bool& cancelled) {
    reader_thread_ = static_cast<int>(gettid());
    if (timeout != board::kWaitForever && timeout.count() > 0) {
        ++sliced_reads_;
    }
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return closing_ || cancelled || !input_.empty(); };
    if (timeout == board::kWaitForever) {
        input_ready_.wait(lock, ready);
    } else if (!input_ready_.wait_for(lock, timeout, ready)) {
        ++timed_out_reads_;
        return 0;
    }
    if (closing_) {
        return -1;
    }
    if (input_.empty()) {
        return 0;  // cancelled
    }
    const Report report = std::move(input_.front());
    input_.pop_front();
    lock.unlock();
    ++consumed_;
    const std::size_t n = std::min(capacity, report.size());
    std::memcpy(buffer, report.data(), n);
    return static_cast<int>(n);
}

void SinkBackend::Push(Report report) {
    {
        std::lock_guard lock(mutex_);
        input_.push_back(std::move(report));
    }
    input_ready_.notify_one();
}

std::size_t SinkBackend::Queued() const {
    std::lock_guard lock(mutex_);
    return input_.size();
}

std::vector<board::HidDeviceInfo> SinkBackend::Enumerate() {
    return {board::HidDeviceInfo{"sink0", "1", board::kBoardVendorId, board::kBoardProductId}};
}

board::OpenResult SinkBackend::Open(const std::string& /*path*/) {
    {
        std::lock_guard lock(mutex_);
        ++open_handles_;
    }
    return {std::make_unique<Handle>(*this), 0};
}

}  // namespace bench
