// SPDX-License-Identifier: MIT
#include "held_reader_backend.h"

namespace fakes {

class HeldReaderBackend::Handle final : public board::HidHandle {
public:
    Handle(std::unique_ptr<board::HidHandle> system, std::shared_ptr<Gate> gate)
        : system_(std::move(system)), gate_(std::move(gate)) {}

    int Write(const std::uint8_t* data, std::size_t length) override {
        return system_->Write(data, length);
    }

    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        {
            std::unique_lock lock(gate_->mutex);
            // A read that would not wait finds nothing while held: the reader hands on what it
            // took and comes back to wait at the gate.
            if (gate_->held && timeout == std::chrono::milliseconds(0)) return 0;
            if (gate_->held && !cancelled_) {
                ++gate_->waiting;
                gate_->opened.wait(lock, [&] { return !gate_->held || cancelled_; });
                --gate_->waiting;
            }
            if (cancelled_) return 0;
        }
        return system_->Read(buffer, capacity, timeout);
    }

    void CancelRead() override {
        {
            std::lock_guard lock(gate_->mutex);
            cancelled_ = true;
        }
        gate_->opened.notify_all();
        system_->CancelRead();
    }

    std::size_t InputReportLength() const override { return system_->InputReportLength(); }
    std::size_t KeepsNewestUpTo() const override { return system_->KeepsNewestUpTo(); }
    int GetInputReport(std::uint8_t* buffer, std::size_t capacity) override {
        return system_->GetInputReport(buffer, capacity);
    }

private:
    std::unique_ptr<board::HidHandle> system_;
    std::shared_ptr<Gate> gate_;
    bool cancelled_ = false;  // under the gate's lock
};

HeldReaderBackend::HeldReaderBackend(std::shared_ptr<board::HidBackend> system)
    : system_(std::move(system)) {}

HeldReaderBackend::~HeldReaderBackend() {
    ReleaseReads();
}

void HeldReaderBackend::HoldReads() {
    std::lock_guard lock(gate_->mutex);
    gate_->held = true;
}

void HeldReaderBackend::ReleaseReads() {
    {
        std::lock_guard lock(gate_->mutex);
        gate_->held = false;
    }
    gate_->opened.notify_all();
}

int HeldReaderBackend::ReadsHeld() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->waiting;
}

board::OpenResult HeldReaderBackend::Open(const std::string& path) {
    board::OpenResult opened = system_->Open(path);
    if (opened.handle) opened.handle = std::make_unique<Handle>(std::move(opened.handle), gate_);
    return opened;
}

}  // namespace fakes
