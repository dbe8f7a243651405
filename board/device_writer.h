// SPDX-License-Identifier: MIT
// The writer thread of one device.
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

/// Writes output reports to its own handle on a thread of its own, so that a board that stops
/// taking reports holds up nobody but this thread. A report handed to an idle writer is its
/// write in progress from then on. Reports handed over while a write is in progress wait in
/// one slot, where a newer report replaces an older one: each report is the board's whole
/// state, so the newest is the one that matters.
class DeviceWriter {
public:
    using Report = std::vector<std::uint8_t>;
    /// Runs on the loop's thread after one or more writes have completed.
    using Completed = std::function<void()>;

    /// What the writer is doing, as seen at one moment.
    struct Progress {
        bool writing = false;  ///< a write is in progress: handed over, not yet completed
        bool waiting = false;  ///< a report waits for the write in progress
        /// When the write in progress began (valid while writing).
        std::chrono::steady_clock::time_point writing_since;
        std::uint64_t completed = 0;  ///< writes completed so far, failed ones included
        bool last_ok = true;          ///< whether the latest completed write took every byte
        /// A write has completed and the Completed call that tells of it has not run yet.
        bool untold = false;
    };

    DeviceWriter(std::unique_ptr<HidHandle> handle, EventLoop& loop, Completed completed);
    /// Never waits for the board. A waiting report is dropped; a write in progress finishes on
    /// the writer's thread, which then closes the handle and ends. Loop thread only.
    ~DeviceWriter();
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    /// Hands @p report over and returns at once: it is written after the write in progress,
    /// unless a newer report replaces it first. Loop thread only.
    void Submit(Report report);

    /// Writes @p report after the write in progress and waits until it has been written.
    /// Returns the number of bytes written, or -1 with errno as the write left it on the
    /// writer's thread. Blocks for as long as the board takes
    /// (the kernel bounds a write to a USB board at about 5 s): for tools, not for a window.
    /// Loop thread only.
    int WriteAndWait(Report report);

    Progress Now() const;

private:
    struct State;

    static void Run(const std::shared_ptr<State>& state, std::unique_ptr<HidHandle> handle);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace board
