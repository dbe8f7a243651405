// SPDX-License-Identifier: MIT
#include "report_write.h"

#include <cerrno>
#include <cstring>

#include "board/cause_text.h"

namespace ctl {

WriteOutcome WriteReport(board::HidDevice& board, const std::uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    // The write is synchronous on this thread and returns only success and a byte count:
    // the system's cause of a failure is the errno it leaves.
    errno = 0;
    const bool ok = board.WriteOutputReport(data, size, &written);
    const int cause = errno;
    if (ok) return {true, {}};
    if (written > 0) {
        return {false, "only " + std::to_string(written) + " of " + std::to_string(size) +
                           " bytes were written"};
    }
    if (cause == ETIMEDOUT) {
        // The system gave the write up after 5 s, on Linux and Windows alike; Windows' C
        // library has no text for ETIMEDOUT.
        return {false, "the board did not take the report within 5 s (timed out): is it halted?"};
    }
    return {false, cause != 0 ? board::CauseText(cause) : "the write failed"};
}

}  // namespace ctl
