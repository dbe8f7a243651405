// SPDX-License-Identifier: MIT
#include "device_reader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace board {

struct DeviceReader::State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    bool pending = false;  // a report has been posted and not yet handled
    bool running = true;
    EventLoop* loop = nullptr;
    Deliver deliver;
    Ended ended;
};

DeviceReader::DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver,
                           Ended ended, std::chrono::milliseconds slice)
    : state_(std::make_shared<State>()) {
    state_->loop = &loop;
    state_->deliver = std::move(deliver);
    state_->ended = std::move(ended);
    thread_ = std::thread(&DeviceReader::Run, state_, std::move(handle), slice);
}

DeviceReader::~DeviceReader() {
    bool running = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        running = state_->running;
    }
    state_->cv.notify_all();
    // A thread inside a read ends when its slice is over, and is not waited for. It touches
    // nothing but the shared state and its own handle.
    if (running) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool DeviceReader::Running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void DeviceReader::Run(const std::shared_ptr<State>& state, std::unique_ptr<HidHandle> handle,
                       std::chrono::milliseconds slice) {
    const std::size_t report_length = handle->InputReportLength();
    std::vector<std::uint8_t> buffer(report_length == 0 ? 1 : report_length);
    bool failed = false;
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) {
                break;
            }
        }
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        const int n = handle->Read(buffer.data(), buffer.size(), slice);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            continue;
        }
        const auto length = std::min(static_cast<std::size_t>(n), buffer.size());
        std::vector<std::uint8_t> report(buffer.begin(), buffer.begin() + length);
        std::unique_lock lock(state->mutex);
        if (state->stopping) {
            break;
        }
        state->pending = true;
        // Posted under the lock: once the owner has set stopping, nothing reaches the loop.
        state->loop->Post([state, report = std::move(report)] {
            {
                std::lock_guard posted_lock(state->mutex);
                if (state->stopping) {
                    return;
                }
            }
            // Runs on the loop's thread, as does the destructor: the two never overlap, and
            // a destructor run from inside the handler has already released the reader.
            state->deliver(report);
            {
                std::lock_guard posted_lock(state->mutex);
                state->pending = false;
            }
            state->cv.notify_all();
        });
        state->cv.wait(lock, [&] { return !state->pending || state->stopping; });
        if (state->stopping) {
            break;
        }
    }
    handle.reset();
    std::lock_guard lock(state->mutex);
    state->running = false;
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

}  // namespace board
