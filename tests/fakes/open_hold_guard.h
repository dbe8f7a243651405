// SPDX-License-Identifier: MIT
// A guard for tests that hold a fake backend's opens.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/fakes/fake_hid_backend.h"

namespace fakes {

/// Lets @p backend's held opens go after @p limit, or when Disarm() is called, whichever comes
/// first: should the code under test wait for a held open, the test then fails instead of
/// hanging.
class OpenHoldGuard {
public:
    explicit OpenHoldGuard(FakeHidBackend& backend,
                           std::chrono::milliseconds limit = std::chrono::seconds(5))
        : thread_([this, &backend, limit] {
              std::unique_lock lock(mutex_);
              disarmed_changed_.wait_for(lock, limit, [this] { return disarmed_; });
              backend.ReleaseOpens();
          }) {}
    ~OpenHoldGuard() { Disarm(); }
    OpenHoldGuard(const OpenHoldGuard&) = delete;
    OpenHoldGuard& operator=(const OpenHoldGuard&) = delete;

    /// Ends the guard, letting the opens go, and waits for its thread.
    void Disarm() {
        {
            std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        disarmed_changed_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable disarmed_changed_;
    bool disarmed_ = false;
    std::thread thread_;
};

}  // namespace fakes
