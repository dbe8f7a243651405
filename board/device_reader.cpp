// SPDX-License-Identifier: MIT
#include "device_reader.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>

namespace board {

struct DeviceReader::State {
    State(std::unique_ptr<HidHandle> reader_handle, EventLoop& reader_loop, Deliver on_report,
          Ended on_ended)
        : handle(std::move(reader_handle)),
          loop(&reader_loop),
          deliver(std::move(on_report)),
          ended(std::move(on_ended)) {}

    mutable std::mutex mutex;
    bool stopping = false;
    bool running = true;
    bool posted = false;  // a hand-over is queued on the loop and has not taken the backlog yet
    int read_error = 0;   // why the read that ended the thread failed
    std::deque<std::vector<std::uint8_t>> backlog;  // read, not yet taken by the loop's thread
    // Owned here so that the owner can cancel a read in progress; the thread closes it, once
    // out of the lock, when it ends.
    std::unique_ptr<HidHandle> handle;
    EventLoop* loop = nullptr;
    Deliver deliver;
    Ended ended;

    /// The owner goes: reports handed over and not yet handled are dropped, and a read in
    /// progress is cancelled. The cancelled thread ends at once, but closing its handle may wait
    /// in the kernel behind a write to the same board: returns true (left to end by itself)
    /// whenever the thread still runs, false (joined) only once it has ended. Under the lock.
    bool AskToStop() {
        stopping = true;
        backlog.clear();
        if (handle) {
            handle->CancelRead();
        }
        return running;
    }
};

DeviceReader::DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver,
                           Ended ended)
    : state_(std::make_shared<State>(std::move(handle), loop, std::move(deliver), std::move(ended)),
             &DeviceReader::Run) {}

DeviceReader::~DeviceReader() = default;

bool DeviceReader::Running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

int DeviceReader::ReadError() const {
    std::lock_guard lock(state_->mutex);
    return state_->read_error;
}

bool DeviceReader::Pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->posted || !state_->backlog.empty();
}

void DeviceReader::Run(const std::shared_ptr<State>& state) {
    HidHandle& handle = *state->handle;  // stays until this thread lets it go below
    const std::size_t report_length = handle.InputReportLength();
    std::vector<std::uint8_t> buffer(report_length == 0 ? 1 : report_length);
    std::vector<std::vector<std::uint8_t>> batch;
    bool failed = false;
    const std::size_t kept = handle.KeepsNewestUpTo();
    bool ask_board = kept > 0;
    int read_error = 0;
    while (!failed) {
        // Sleep until something comes, then take all that is there without waiting again.
        auto timeout = kWaitForever;
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            errno = 0;
            const int n = handle.Read(buffer.data(), buffer.size(), timeout);
            if (n < 0) {
                read_error = errno != 0 ? errno : EIO;
                failed = true;
                break;
            }
            if (n == 0) {
                break;  // drained, or cancelled
            }
            const auto length = std::min(static_cast<std::size_t>(n), buffer.size());
            batch.emplace_back(buffer.begin(),
                               buffer.begin() + static_cast<std::ptrdiff_t>(length));
            timeout = std::chrono::milliseconds(0);
        }
        if (!failed && ask_board && batch.size() >= kept) {
            ask_board = AskForCurrentReport(handle, buffer, batch);
        }
        std::lock_guard lock(state->mutex);
        if (state->stopping) {
            break;
        }
        if (batch.empty()) {
            continue;
        }
        for (auto& report : batch) {
            state->backlog.push_back(std::move(report));
        }
        batch.clear();
        while (state->backlog.size() > kMaxBacklog) {
            state->backlog.pop_front();
        }
        if (!state->posted) {
            state->posted = true;
            // Posted under the lock: once the owner has set stopping, nothing reaches the loop.
            state->loop->Post([state] { HandOver(state); });
        }
    }
    std::unique_ptr<HidHandle> closing;
    {
        std::lock_guard lock(state->mutex);
        closing = std::move(state->handle);
    }
    closing.reset();
    std::lock_guard lock(state->mutex);
    state->running = false;
    state->read_error = read_error;
    if (failed && !state->stopping) {
        state->loop->Post([state] {
            {
                std::lock_guard posted_lock(state->mutex);
                if (state->stopping) {
                    return;
                }
            }
            state->ended();
        });
    }
}

bool DeviceReader::AskForCurrentReport(HidHandle& handle, std::vector<std::uint8_t>& buffer,
                                       std::vector<std::vector<std::uint8_t>>& batch) {
    // As many reports in a row as the system keeps: it may have dropped the ones after them,
    // the newest among them, and what the last one read says may be stale. The board knows.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = batch.back()[0];  // the report ID of the last one read
    const int n = handle.GetInputReport(buffer.data(), buffer.size());
    if (n < 0) return false;  // refused: the board's next report tells the truth
    const auto length =
        static_cast<std::ptrdiff_t>(std::min(static_cast<std::size_t>(n), buffer.size()));
    if (length > 0 && !std::equal(buffer.begin(), buffer.begin() + length, batch.back().begin(),
                                  batch.back().end())) {
        batch.emplace_back(buffer.begin(), buffer.begin() + length);
    }
    return true;
}

void DeviceReader::HandOver(const std::shared_ptr<State>& state) {
    std::deque<std::vector<std::uint8_t>> reports;
    {
        std::lock_guard lock(state->mutex);
        state->posted = false;
        if (state->stopping) {
            return;
        }
        reports.swap(state->backlog);
    }
    for (const auto& report : reports) {
        // Runs on the loop's thread, as does the destructor: a handler that released the
        // device has stopped the reader, and the rest of the reports are dropped.
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) {
                return;
            }
        }
        state->deliver(report);
    }
}

}  // namespace board
