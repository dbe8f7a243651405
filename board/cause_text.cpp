// SPDX-License-Identifier: MIT
#include "cause_text.h"

#include <system_error>

namespace board {

std::string CauseText(int cause) {
    if (cause >= kWindowsErrorCause) {
        return WindowsErrorText(static_cast<unsigned long>(cause - kWindowsErrorCause));
    }
    return std::generic_category().message(cause);
}

}  // namespace board
