// SPDX-License-Identifier: MIT
#include "device_writer.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace board {
namespace {

class SteadyClock final : public WriterClock {
public:
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::chrono::milliseconds delay, const std::function<bool()>& stop) override {
        wake.wait_for(lock, delay, stop);
    }
};

}  // namespace

std::chrono::milliseconds RetryPacing::AfterFailure(int cause,
                                                    std::chrono::steady_clock::duration took) {
    if (cause == ETIMEDOUT && took >= kWaitedOnBoard) {
        return std::chrono::milliseconds(0);
    }
    const std::chrono::milliseconds delay = next_;
    next_ = std::min(next_ * 2, kLongestDelay);
    return delay;
}

WriterClock& WriterClock::Steady() {
    static SteadyClock clock;
    return clock;
}

struct DeviceWriter::State {
    State(WriterClock& writer_clock, EventLoop& writer_loop, Completed on_completed)
        : clock(&writer_clock), loop(&writer_loop), completed(std::move(on_completed)) {}

    mutable std::mutex mutex;
    std::condition_variable wake;     // the thread waits here for a report or a stop
    std::condition_variable written;  // WriteAndWait waits here for its write
    bool stopping = false;
    // A report handed to an idle writer is its write in progress from then on: it is never
    // replaced. Reports handed over while one is in progress or owed, and a report owed after
    // its write failed, wait in the other slot, where a newer report replaces the older.
    std::optional<Report> current;
    std::optional<Report> waiting;
    bool current_retried = true;  // whether a report is written again when its write fails
    bool waiting_retried = true;
    std::uint64_t submitted = 0;       // number given to the latest report handed over
    std::uint64_t current_number = 0;  // numbers of the reports in the two slots
    std::uint64_t waiting_number = 0;
    std::uint64_t last_number = 0;  // number of the latest completed write
    int last_result = 0;
    int last_errno = 0;                  // errno the latest write left on the writer's thread
    std::chrono::milliseconds pause{0};  // before the waiting report's write, after a failure
    Progress progress;
    RetryPacing pacing;
    WriterClock* clock = nullptr;
    EventLoop* loop = nullptr;
    Completed completed;
    std::unique_ptr<HidHandle> handle;  // until the thread takes it

    /// Puts @p report into a slot; returns its number. Under the lock.
    std::uint64_t Take(Report report, bool retried) {
        const std::uint64_t number = ++submitted;
        if (!progress.writing && !waiting && pause.count() == 0) {
            current = std::move(report);
            current_retried = retried;
            current_number = number;
            StartWriting();
        } else {
            waiting = std::move(report);
            waiting_retried = retried;
            waiting_number = number;
            progress.waiting = true;
        }
        return number;
    }

    /// The waiting report becomes the write in progress. Under the lock.
    void Promote() {
        current = std::move(waiting);
        current_retried = waiting_retried;
        current_number = waiting_number;
        waiting.reset();
        progress.waiting = false;
        StartWriting();
    }

    void StartWriting() {
        progress.writing = true;
        progress.writing_since = std::chrono::steady_clock::now();
    }

    /// The owner goes: a waiting report is dropped. An idle or pausing thread ends at once,
    /// closing its handle as it goes; one inside a write ends when the write returns, and is not
    /// waited for. Under the lock.
    bool AskToStop() {
        stopping = true;
        waiting.reset();
        progress.waiting = false;
        wake.notify_all();
        return progress.writing;
    }
};

DeviceWriter::DeviceWriter(std::unique_ptr<HidHandle> handle, EventLoop& loop, Completed completed,
                           WriterClock& clock)
    : DeviceWriter(loop, std::move(completed), clock) {
    Attach(std::move(handle));
}

DeviceWriter::DeviceWriter(EventLoop& loop, Completed completed, WriterClock& clock)
    : state_(std::make_shared<State>(clock, loop, std::move(completed)), &DeviceWriter::Run) {}

void DeviceWriter::Attach(std::unique_ptr<HidHandle> handle) {
    {
        std::lock_guard lock(state_->mutex);
        state_->handle = std::move(handle);
    }
    state_->wake.notify_all();
}

DeviceWriter::~DeviceWriter() = default;

void DeviceWriter::Submit(Report report) {
    {
        std::lock_guard lock(state_->mutex);
        state_->Take(std::move(report), true);
    }
    state_->wake.notify_one();
}

int DeviceWriter::WriteAndWait(Report report) {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t number = state_->Take(std::move(report), false);
    state_->wake.notify_one();
    state_->written.wait(lock, [&] { return state_->last_number >= number; });
    errno = state_->last_result < 0 ? state_->last_errno : 0;
    return state_->last_result;
}

DeviceWriter::Progress DeviceWriter::Now() const {
    std::lock_guard lock(state_->mutex);
    return state_->progress;
}

void DeviceWriter::Run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    state->wake.wait(lock, [&] { return state->stopping || state->handle != nullptr; });
    std::unique_ptr<HidHandle> handle = std::move(state->handle);
    for (;;) {
        state->wake.wait(lock, [&] {
            return state->stopping || state->current.has_value() || state->waiting.has_value();
        });
        if (state->stopping) {
            break;
        }
        if (!state->current) {
            if (state->pause.count() > 0) {
                // A newer report replaces the owed one meanwhile, but does not cut the pause
                // short: a board that refuses every write is not tried at the pace of clicks.
                state->progress.backing_off = true;
                state->clock->WaitFor(lock, state->wake, state->pause,
                                      [&] { return state->stopping; });
                state->progress.backing_off = false;
                state->pause = std::chrono::milliseconds(0);
                continue;
            }
            state->Promote();
        }
        const Report report = std::move(*state->current);
        const bool retried = state->current_retried;
        const std::uint64_t number = state->current_number;
        state->current.reset();
        const auto started = std::chrono::steady_clock::now();
        lock.unlock();

        errno = 0;
        const int n = handle->Write(report.data(), report.size());
        const int cause = errno;
        const auto took = std::chrono::steady_clock::now() - started;

        lock.lock();
        const bool ok = n >= 0 && static_cast<std::size_t>(n) == report.size();
        state->last_errno = cause;
        state->progress.last_ok = ok;
        ++state->progress.completed;
        state->last_number = number;
        state->last_result = n;
        if (ok) {
            state->pacing.AfterSuccess();
            state->progress.failing = state->progress.failing && state->waiting.has_value();
            if (!state->progress.failing) state->progress.error = 0;
        } else {
            state->progress.failing = true;
            // A write cut short leaves errno at 0: it failed all the same.
            state->progress.error = cause != 0 ? cause : EIO;
            if (!state->stopping && retried && !state->waiting) {
                state->waiting = report;  // owed: the same report, under its own number
                state->waiting_retried = true;
                state->waiting_number = number;
                state->progress.waiting = true;
            }
            state->pause = state->pacing.AfterFailure(cause, took);
        }
        if (state->waiting && state->pause.count() == 0 && !state->stopping) {
            state->Promote();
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
