// SPDX-License-Identifier: MIT
#include "device_reader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace board {

struct DeviceReader::HandOff {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    bool pending = false;  // a report has been posted and not yet handled
    Deliver deliver;
};

DeviceReader::DeviceReader(std::unique_ptr<HidHandle> handle, EventLoop& loop, Deliver deliver,
                           std::chrono::milliseconds slice)
    : handle_(std::move(handle)), loop_(loop), hand_off_(std::make_shared<HandOff>()) {
    hand_off_->deliver = std::move(deliver);
    thread_ = std::thread([this, slice] { Run(slice); });
}

DeviceReader::~DeviceReader() {
    {
        std::lock_guard lock(hand_off_->mutex);
        hand_off_->stopping = true;
    }
    hand_off_->cv.notify_all();
    thread_.join();
}

void DeviceReader::Run(std::chrono::milliseconds slice) {
    const std::shared_ptr<HandOff> state = hand_off_;
    const std::size_t report_length = handle_->InputReportLength();
    std::vector<std::uint8_t> buffer(report_length == 0 ? 1 : report_length);
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) {
                return;
            }
        }
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        const int n = handle_->Read(buffer.data(), buffer.size(), slice);
        if (n < 0) {
            return;
        }
        if (n == 0) {
            continue;
        }
        const auto length = std::min(static_cast<std::size_t>(n), buffer.size());
        std::vector<std::uint8_t> report(buffer.begin(), buffer.begin() + length);
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) {
                return;
            }
            state->pending = true;
        }
        loop_.Post([state, report = std::move(report)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->stopping) {
                    return;
                }
            }
            // Runs on the loop's thread, as does the destructor: the two never overlap, and
            // a destructor run from inside the handler has already released the reader.
            state->deliver(report);
            {
                std::lock_guard lock(state->mutex);
                state->pending = false;
            }
            state->cv.notify_all();
        });
        std::unique_lock lock(state->mutex);
        state->cv.wait(lock, [&] { return !state->pending || state->stopping; });
        if (state->stopping) {
            return;
        }
    }
}

}  // namespace board
