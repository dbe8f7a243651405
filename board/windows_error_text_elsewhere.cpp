// SPDX-License-Identifier: MIT
// Off Windows there is no system message for a Windows error: its code alone.
#include "cause_text.h"

namespace board {

std::string WindowsErrorText(unsigned long code) {
    return "Windows error " + std::to_string(code);
}

}  // namespace board
