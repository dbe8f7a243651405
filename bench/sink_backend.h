// SPDX-License-Identifier: MIT
// An in-memory HID backend for the benchmarks: one board (1FC9:0003) whose writes are only
// counted, and whose reads wait out their timeout unless an input report has been pushed. It
// notes which threads read and write, and how often a read waited with a time limit.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "board/board_model.h"
#include "board/device_watcher.h"
#include "board/hid_backend.h"

namespace bench {

class SinkBackend final : public board::HidBackend {
public:
    SinkBackend() = default;
    /// Wakes reads that wait and waits until every handle has been closed: the readers and
    /// writers of a closed window end on their own threads.
    ~SinkBackend() override;

    using Report = std::vector<std::uint8_t>;
    static constexpr std::size_t kInputLength = 9;  // report ID + 8 data bytes

    /// Runs inside the first Write() call, on the writer's thread. Set before any write.
    void SetOnFirstWrite(std::function<void()> hook) { on_first_write_ = std::move(hook); }

    /// Writes so far, and the first bytes of the last one. Any thread.
    std::uint64_t Writes() const { return writes_.load(); }
    std::array<std::uint8_t, board::kReportSize> LastWrite() const;

    /// Queues one input report (report ID first) for the reader. Any thread.
    void Push(Report report);
    /// Reports queued and not yet read; reports taken by the reader; reads that timed out.
    std::size_t Queued() const;
    std::uint64_t Consumed() const { return consumed_.load(); }
    std::uint64_t TimedOutReads() const { return timed_out_reads_.load(); }
    /// Reads that waited with a time limit (neither none nor board::kWaitForever): a reader
    /// that polls in slices.
    std::uint64_t SlicedReads() const { return sliced_reads_.load(); }
    /// Thread ids (gettid) of the latest Read() and Write() callers, 0 before the first.
    int ReaderThread() const { return reader_thread_.load(); }
    int WriterThread() const { return writer_thread_.load(); }

    // board::HidBackend
    std::vector<board::HidDeviceInfo> Enumerate() override;
    board::OpenResult Open(const std::string& path) override;

private:
    class Handle;

    int Write(const std::uint8_t* data, std::size_t length);
    int Read(std::uint8_t* buffer, std::size_t capacity, std::chrono::milliseconds timeout,
             const bool& cancelled);

    std::atomic<std::uint64_t> writes_{0};
    std::array<std::uint8_t, board::kReportSize> last_write_{};  // under mutex_
    std::function<void()> on_first_write_;

    mutable std::mutex mutex_;
    std::condition_variable input_ready_;
    std::condition_variable handle_closed_;
    int open_handles_ = 0;
    bool closing_ = false;
    std::deque<Report> input_;
    std::atomic<std::uint64_t> consumed_{0};
    std::atomic<std::uint64_t> timed_out_reads_{0};
    std::atomic<std::uint64_t> sliced_reads_{0};
    std::atomic<int> reader_thread_{0};
    std::atomic<int> writer_thread_{0};
};

/// A watcher for a system whose devices never change.
class QuietWatcher final : public board::DeviceWatcher {
public:
    bool Start(board::EventLoop& /*loop*/, std::function<void()> /*on_changed*/) override {
        return true;
    }
    void Stop() override {}
};

}  // namespace bench
