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
/// in order of arrival. The reader ends by itself when a read fails (the device has gone or
/// cannot be read), and then says so on the loop's thread.
class DeviceReader {
public:
    /// Runs on the loop's thread with one report: the report ID byte first.
    using Deliver = std::function<void(const std::vector<std::uint8_t>& report)>;
    /// Runs on the loop's thread once the reader has ended by itself, its handle closed.
    using Ended = std::function<void()>;

    /// Reads reports of up to @p handle's input report length, each read waiting at most
    /// @p slice.
    DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver, Ended ended,
                 std::chrono::milliseconds slice);
    /// Stops the reader without waiting for it: a report being handed over and not yet handled
    /// is dropped, and a read in progress ends the thread when its slice is over, which then
    /// closes the handle. Loop thread only.
    ~DeviceReader();
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    /// Whether the reader's thread is still reading.
    bool Running() const;

private:
    struct State;

    static void Run(const std::shared_ptr<State>& state, std::unique_ptr<HidHandle> handle,
                    std::chrono::milliseconds slice);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace board
