// SPDX-License-Identifier: MIT
// The writer thread of one device.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "event_loop.h"
#include "hid_backend.h"
#include "owned_thread.h"

namespace board {

/// When an owed report is tried again after a failed write.
class RetryPacing {
public:
    static constexpr std::chrono::milliseconds kFirstDelay{50};
    static constexpr std::chrono::milliseconds kLongestDelay{1000};
    /// A write that waited at least this long before it timed out was waiting on the board:
    /// the next one starts at once, so that it lands as soon as the board takes reports.
    static constexpr std::chrono::milliseconds kWaitedOnBoard{1000};

    /// The wait before the next try, after a write that failed with errno @p cause after
    /// @p took: none after a timeout that waited on the board; otherwise kFirstDelay, doubling
    /// with each failure in a row up to kLongestDelay.
    std::chrono::milliseconds AfterFailure(int cause, std::chrono::steady_clock::duration took);
    /// A write went through: the next failure starts again from kFirstDelay.
    void AfterSuccess() { next_ = kFirstDelay; }

private:
    std::chrono::milliseconds next_ = kFirstDelay;
};

/// How the writer waits between tries. The system's is the steady clock; tests give their own.
class WriterClock {
public:
    virtual ~WriterClock() = default;
    /// Waits, with @p lock held on entry and exit, until @p delay has passed or @p stop()
    /// holds; @p wake is notified, under the lock's mutex, whenever stop() may have changed.
    virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::chrono::milliseconds delay, const std::function<bool()>& stop) = 0;
    /// The clock of every writer that is given none.
    static WriterClock& Steady();
};

/// Writes output reports to its own handle on a thread of its own, so that a board that stops
/// taking reports holds up nobody but this thread. A report handed to an idle writer is its
/// write in progress from then on. Reports handed over while a write is in progress wait in
/// one slot, where a newer report replaces an older one: each report is the board's whole
/// state, so the newest is the one that matters. A report whose write fails or is cut short
/// stays owed and is written again until one write of it, or of a newer report, goes through
/// (RetryPacing says when).
class DeviceWriter {
public:
    using Report = std::vector<std::uint8_t>;
    /// Runs on the loop's thread after one or more writes have completed.
    using Completed = std::function<void()>;

    /// What the writer is doing, as seen at one moment.
    struct Progress {
        bool writing = false;      ///< a write is in progress: handed over, not yet completed
        bool waiting = false;      ///< a report waits to be written: newer, or owed after a failure
        bool backing_off = false;  ///< the waiting report is owed and waits out RetryPacing
        /// When the write in progress began (valid while writing).
        std::chrono::steady_clock::time_point writing_since;
        std::uint64_t completed = 0;  ///< writes completed so far, failed ones included
        bool last_ok = true;          ///< whether the latest completed write took every byte
        /// A write failed and the newest report has not been written since.
        bool failing = false;
        /// errno-style cause of the latest failed write while failing (EIO, ETIMEDOUT, ...),
        /// or 0.
        int error = 0;
        /// A write has completed and the Completed call that tells of it has not run yet.
        bool untold = false;
    };

    DeviceWriter(std::unique_ptr<HidHandle> handle, EventLoop& loop, Completed completed,
                 WriterClock& clock = WriterClock::Steady());
    /// A writer whose thread starts now and writes once Attach() gives it its handle, so that
    /// the thread's start and the handle's open overlap. Reports handed over meanwhile wait.
    DeviceWriter(EventLoop& loop, Completed completed, WriterClock& clock = WriterClock::Steady());
    /// Never waits for the board. A waiting report is dropped; a write in progress finishes on
    /// the writer's thread, which then closes the handle and ends. Loop thread only.
    ~DeviceWriter();
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    /// Gives a writer made without a handle its handle. Once only; loop thread only.
    void Attach(std::unique_ptr<HidHandle> handle);

    /// Hands @p report over and returns at once: it is written after the write in progress,
    /// unless a newer report replaces it first, and written again until it goes through.
    /// Loop thread only.
    void Submit(Report report);

    /// Writes @p report after the write in progress, once, and waits until it has been
    /// written. Returns the number of bytes written, or -1 with errno as the write left it on
    /// the writer's thread; a failed write of it is not tried again. Blocks for as long as the
    /// board takes (the kernel bounds a write to a USB board at about 5 s): for tools, not for
    /// a window. Loop thread only.
    int WriteAndWait(Report report);

    Progress Now() const;

private:
    struct State;

    static void Run(const std::shared_ptr<State>& state);

    OwnedThread<State> state_;  // and the writer's thread
};

}  // namespace board
