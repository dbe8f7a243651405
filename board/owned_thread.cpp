// SPDX-License-Identifier: MIT
#include "owned_thread.h"

#include <atomic>

namespace board {
namespace {

std::atomic<int> unfinished_threads{0};

}  // namespace

void EndOwnedThread(std::thread& thread, bool held) noexcept {
    if (held) {
        thread.detach();
    } else {
        thread.join();
    }
}

int CountOwnedThreads() noexcept {
    return unfinished_threads.load();
}

namespace detail {

void OwnedThreadStarting() noexcept {
    unfinished_threads.fetch_add(1);
}

void OwnedThreadFinished() noexcept {
    unfinished_threads.fetch_sub(1);
}

}  // namespace detail

}  // namespace board
