// SPDX-License-Identifier: MIT
#include "owned_thread.h"

namespace board {

void EndOwnedThread(std::thread& thread, bool held) noexcept {
    if (held) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace board
