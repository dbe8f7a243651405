// SPDX-License-Identifier: MIT
// A handle on a device whose input reports wait in a queue of the system's that keeps only so
// many and drops the newest beyond them, as hidraw's does; the reader can be held off it, and
// the device answers (or refuses) requests for its current report.
#pragma once

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "board/hid_backend.h"

namespace fakes {

class KernelQueueHandle final : public board::HidHandle {
public:
    using Report = std::vector<std::uint8_t>;

    /// What the test shares with the handle, which the reader owns.
    struct Device {
        std::size_t keeps = 63;   ///< the queue's bound
        bool tells_bound = true;  ///< KeepsNewestUpTo() says keeps (else 0: not known)
        bool answers = true;      ///< GetInputReport() answers with the current report
        Report current;           ///< what the device would report now: its last report sent

        /// The device sends @p report: queued, or dropped when the queue is full.
        void Send(Report report) {
            std::lock_guard lock(mutex);
            current = report;
            if (queue.size() < keeps) {
                queue.push_back(std::move(report));
            } else {
                ++dropped;
            }
            changed.notify_all();
        }
        /// Keeps the reader from the queue, inside Read(), until Release().
        void Hold() {
            std::lock_guard lock(mutex);
            held = true;
        }
        void Release() {
            std::lock_guard lock(mutex);
            held = false;
            changed.notify_all();
        }
        /// Whether the reader sleeps in Read() until a report comes, the queue empty: what it
        /// read before has been handed on.
        bool ReaderWaiting() const {
            std::lock_guard lock(mutex);
            return waiting && queue.empty() && !held;
        }
        int Asked() const {
            std::lock_guard lock(mutex);
            return asked;
        }
        std::size_t Dropped() const {
            std::lock_guard lock(mutex);
            return dropped;
        }

        mutable std::mutex mutex;
        std::condition_variable changed;
        std::deque<Report> queue;
        bool held = false;
        bool cancelled = false;
        bool waiting = false;
        int asked = 0;
        std::size_t dropped = 0;
    };

    explicit KernelQueueHandle(std::shared_ptr<Device> device) : device_(std::move(device)) {}

    int Write(const std::uint8_t* /*data*/, std::size_t length) override {
        return static_cast<int>(length);
    }

    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        std::unique_lock lock(device_->mutex);
        const auto ready = [&] {
            return device_->cancelled || (!device_->held && !device_->queue.empty());
        };
        if (timeout == board::kWaitForever) {
            // Only here: a drain's reads without waiting come before its reports are handed on.
            device_->waiting = true;
            device_->changed.wait(lock, ready);
            device_->waiting = false;
        } else {
            device_->changed.wait_for(lock, timeout, ready);
        }
        if (!ready() || device_->cancelled) return 0;
        const Report report = std::move(device_->queue.front());
        device_->queue.pop_front();
        const std::size_t stored = std::min(report.size(), capacity);
        std::copy_n(report.begin(), stored, buffer);
        return static_cast<int>(stored);
    }

    void CancelRead() override {
        std::lock_guard lock(device_->mutex);
        device_->cancelled = true;
        device_->changed.notify_all();
    }

    std::size_t InputReportLength() const override { return 9; }
    std::size_t KeepsNewestUpTo() const override {
        return device_->tells_bound ? device_->keeps : 0;
    }

    int GetInputReport(std::uint8_t* buffer, std::size_t capacity) override {
        std::lock_guard lock(device_->mutex);
        ++device_->asked;
        if (!device_->answers) {
            errno = EIO;
            return -1;
        }
        const std::size_t stored = std::min(device_->current.size(), capacity);
        std::copy_n(device_->current.begin(), stored, buffer);
        return static_cast<int>(stored);
    }

private:
    std::shared_ptr<Device> device_;
};

}  // namespace fakes
