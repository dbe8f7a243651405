// SPDX-License-Identifier: MIT
// The reader thread of one checked-out device.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "event_loop.h"
#include "hid_backend.h"

namespace board {

/// Reads input reports from its own handle on a thread of its own and hands each one to the
/// loop's thread, waiting until it has been handled, so reports are handled one at a time and
/// in order of arrival. Each read waits at most one slice, so a stop request is noticed soon.
/// The reader ends by itself when a read fails (the device has gone).
class DeviceReader {
public:
    /// Runs on the loop's thread with one report: the report ID byte first.
    using Deliver = std::function<void(const std::vector<std::uint8_t>& report)>;

    /// Reads reports of up to @p handle's input report length.
    DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver,
                 std::chrono::milliseconds slice);
    /// Stops the thread and waits for it. A report being handed over and not yet handled is
    /// dropped, so this never waits for the loop's thread. Call on the loop's thread.
    ~DeviceReader();
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

private:
    struct HandOff;

    void Run(std::chrono::milliseconds slice);

    std::unique_ptr<HidHandle> handle_;
    EventLoop& loop_;
    std::shared_ptr<HandOff> hand_off_;
    std::thread thread_;
};

}  // namespace board
