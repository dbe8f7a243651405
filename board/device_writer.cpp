// SPDX-License-Identifier: MIT
#include "device_writer.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace board {

struct DeviceWriter::State {
    mutable std::mutex mutex;
    std::condition_variable wake;     // the thread waits here for a report or a stop
    std::condition_variable written;  // WriteAndWait waits here for its write
    bool stopping = false;
    // A report handed to an idle writer is its write in progress from then on: it is never
    // replaced. Reports handed over while one is in progress wait in the other slot.
    std::optional<Report> current;
    std::optional<Report> waiting;
    std::uint64_t submitted = 0;       // number given to the latest report handed over
    std::uint64_t current_number = 0;  // numbers of the reports in the two slots
    std::uint64_t waiting_number = 0;
    std::uint64_t last_number = 0;  // number of the latest completed write
    int last_result = 0;
    int last_errno = 0;  // errno the latest write left on the writer's thread
    Progress progress;
    EventLoop* loop = nullptr;
    Completed completed;

    /// Puts @p report into a slot; returns its number. Under the lock.
    std::uint64_t Take(Report report) {
        const std::uint64_t number = ++submitted;
        if (!progress.writing) {
            current = std::move(report);
            current_number = number;
            progress.writing = true;
            progress.writing_since = std::chrono::steady_clock::now();
        } else {
            waiting = std::move(report);
            waiting_number = number;
            progress.waiting = true;
        }
        return number;
    }
};

DeviceWriter::DeviceWriter(std::unique_ptr<HidHandle> handle, EventLoop& loop, Completed completed)
    : state_(std::make_shared<State>()) {
    state_->loop = &loop;
    state_->completed = std::move(completed);
    thread_ = std::thread(&DeviceWriter::Run, state_, std::move(handle));
}

DeviceWriter::~DeviceWriter() {
    bool writing = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->waiting.reset();
        state_->progress.waiting = false;
        writing = state_->progress.writing;
    }
    state_->wake.notify_all();
    // An idle thread ends at once; one inside a write ends when the write returns, and is not
    // waited for. It touches nothing but the shared state and its own handle.
    if (writing) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void DeviceWriter::Submit(Report report) {
    {
        std::lock_guard lock(state_->mutex);
        state_->Take(std::move(report));
    }
    state_->wake.notify_one();
}

int DeviceWriter::WriteAndWait(Report report) {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t number = state_->Take(std::move(report));
    state_->wake.notify_one();
    state_->written.wait(lock, [&] { return state_->last_number >= number; });
    errno = state_->last_result < 0 ? state_->last_errno : 0;
    return state_->last_result;
}

DeviceWriter::Progress DeviceWriter::Now() const {
    std::lock_guard lock(state_->mutex);
    return state_->progress;
}

void DeviceWriter::Run(const std::shared_ptr<State>& state, std::unique_ptr<HidHandle> handle) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || state->current.has_value(); });
        if (state->stopping) {
            break;
        }
        const Report report = std::move(*state->current);
        state->current.reset();
        const std::uint64_t number = state->current_number;
        lock.unlock();

        errno = 0;
        const int n = handle->Write(report.data(), report.size());
        const int cause = errno;

        lock.lock();
        state->last_errno = cause;
        state->progress.last_ok = n >= 0 && static_cast<std::size_t>(n) == report.size();
        ++state->progress.completed;
        state->last_number = number;
        state->last_result = n;
        if (state->waiting && !state->stopping) {
            state->current = std::move(state->waiting);
            state->current_number = state->waiting_number;
            state->waiting.reset();
            state->progress.waiting = false;
            state->progress.writing_since = std::chrono::steady_clock::now();
        } else {
            state->progress.writing = false;
        }
        state->written.notify_all();
        // Posted under the lock: once the owner has set stopping, nothing reaches the loop.
        if (!state->stopping && !state->progress.untold) {
            state->progress.untold = true;
            state->loop->Post([state] {
                {
                    std::lock_guard posted_lock(state->mutex);
                    state->progress.untold = false;
                    if (state->stopping) {
                        return;
                    }
                }
                // Runs on the loop's thread, as does the destructor: the two never overlap.
                state->completed();
            });
        }
    }
    lock.unlock();
    handle.reset();
}

}  // namespace board
