// SPDX-License-Identifier: MIT
// The reader thread of one checked-out device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "event_loop.h"
#include "hid_backend.h"
#include "owned_thread.h"

namespace board {

/// Reads input reports from its own handle on a thread of its own. The thread sleeps on the
/// device until a report comes, takes every report that is there, and hands them to the loop's
/// thread in order of arrival, without waiting for them to be handled: a window that is busy
/// does not make the system drop reports. Reports that arrive before the loop's thread has
/// taken the previous ones join them; if that backlog passes kMaxBacklog the oldest go, so the
/// newest report always arrives. The reader ends by itself when a read fails (the device has
/// gone or cannot be read), and then says so on the loop's thread.
///
/// The system keeps only so many unread reports (HidHandle::KeepsNewestUpTo()) and drops the
/// newest beyond them, so a reader kept from its device for long enough, or a device that
/// sends faster than a board's wire can carry, loses the last word. When one drain of the
/// device reads as many reports in a row as the system keeps, the reader asks the device for
/// its current input report, and hands it over after the others when it differs from the last
/// one read. A device that refuses is not asked again through this handle; its next report
/// sets things right.
class DeviceReader {
public:
    /// Runs on the loop's thread with one report: the report ID byte first.
    using Deliver = std::function<void(const std::vector<std::uint8_t>& report)>;
    /// Runs on the loop's thread once the reader has ended by itself, its handle closed.
    using Ended = std::function<void()>;

    /// Reports waiting for the loop's thread beyond which the oldest are dropped.
    static constexpr std::size_t kMaxBacklog = 4096;

    /// Reads reports of up to @p handle's input report length.
    DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver, Ended ended);
    /// Stops the reader without waiting for it: reports handed over and not yet handled are
    /// dropped, and a read in progress is cancelled; the thread then closes the handle and
    /// ends. A thread still running is always left to end by itself (detached), as that close
    /// may wait in the kernel behind a write to the same board; only one that has already ended
    /// (its read failed) is joined. Loop thread only.
    ~DeviceReader();
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    /// Whether the reader's thread is still reading.
    bool Running() const;
    /// errno-style cause of the failed read that ended the reader (EIO where the handle gave
    /// none), once Ended has been called; 0 until then.
    int ReadError() const;
    /// Whether reports it has read wait for the loop's thread. Loop thread only.
    bool Pending() const;

private:
    struct State;

    static void Run(const std::shared_ptr<State>& state);
    static void HandOver(const std::shared_ptr<State>& state);
    /// Asks @p handle for its current report, after @p batch, using @p buffer; adds it to
    /// @p batch when it differs from the batch's last. Returns false when the device refused.
    static bool AskForCurrentReport(HidHandle& handle, std::vector<std::uint8_t>& buffer,
                                    std::vector<std::vector<std::uint8_t>>& batch);

    OwnedThread<State> state_;  // and the reader's thread
};

}  // namespace board
