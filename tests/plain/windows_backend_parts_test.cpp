// SPDX-License-Identifier: MIT
// The Windows HID backend's own parts: the causes it reports for Windows' errors and their texts,
// the padding of output reports, and the UTF-16 text of device paths and names.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/cause_text.h"
#include "board/windows/wide_text.h"
#include "board/windows/windows_errors.h"
#include "board/windows/windows_hid_backend.h"
#include "check.h"

namespace {

TEST_CASE(windows_errors_become_the_causes_the_core_reads) {
    struct Case {
        DWORD error;
        int cause;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, 0},
        {ERROR_ACCESS_DENIED, EACCES},  // the core's Denied
        {ERROR_SHARING_VIOLATION, EBUSY},
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_DEVICE_NOT_CONNECTED, ENODEV},  // unplugged during a read or write
        {ERROR_BAD_COMMAND, ENODEV},
        {ERROR_OPERATION_ABORTED, ENODEV},
        {ERROR_SEM_TIMEOUT, ETIMEDOUT},
        {ERROR_INVALID_PARAMETER, EINVAL},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {ERROR_GEN_FAILURE, EIO},
        // and anything else as itself, for Windows' own words
        {ERROR_CRC, board::kWindowsErrorCause + ERROR_CRC},
        {ERROR_NOT_SUPPORTED, board::kWindowsErrorCause + ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) CHECK_EQ(board::ErrnoFromWindowsError(c.error), c.cause);
    // An open handle was granted its access: refused I/O on it is a device that went away.
    CHECK_EQ(board::ErrnoFromWindowsIoError(ERROR_ACCESS_DENIED), ENODEV);
    CHECK_EQ(board::ErrnoFromWindowsIoError(ERROR_DEVICE_NOT_CONNECTED), ENODEV);
    CHECK_EQ(board::ErrnoFromWindowsIoError(ERROR_INVALID_PARAMETER), EINVAL);
}

TEST_CASE(a_windows_error_reads_as_windows_own_message_with_its_code) {
    // Windows says "The request is not supported.", Wine "Request not supported.".
    const std::string text = board::CauseText(board::ErrnoFromWindowsError(ERROR_NOT_SUPPORTED));
    const std::string code = " (Windows error 50)";
    CHECK(text.size() > code.size() && text.ends_with(code));
    CHECK(text.find("not supported.") == text.size() - code.size() - 14);
    // Windows has no message for this code: the code alone.
    CHECK_EQ(board::CauseText(board::kWindowsErrorCause + 0x2FFFFFFF),
             std::string("Windows error 805306367"));
    CHECK_EQ(board::CauseText(ENODEV), std::string(std::strerror(ENODEV)));
}

TEST_CASE(output_reports_are_padded_to_the_device_length) {
    const std::uint8_t report[] = {0, 1, 2};
    CHECK_EQ(board::PaddedOutputReport(report, 3, 10),
             (std::vector<std::uint8_t>{0, 1, 2, 0, 0, 0, 0, 0, 0, 0}));
    CHECK_EQ(board::PaddedOutputReport(report, 3, 3), (std::vector<std::uint8_t>{0, 1, 2}));
    // Longer than the device takes: left for Windows to refuse, never cut.
    CHECK_EQ(board::PaddedOutputReport(report, 3, 2), (std::vector<std::uint8_t>{0, 1, 2}));
    // A device without output reports.
    CHECK_EQ(board::PaddedOutputReport(report, 3, 0), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST_CASE(wide_text_round_trips_through_utf8) {
    const std::wstring wide = L"\\\\?\\hid#vid_1fc9&pid_0003#Ger\u00e4t \u2603";
    const std::string utf8 = "\\\\?\\hid#vid_1fc9&pid_0003#Ger\xc3\xa4t \xe2\x98\x83";
    CHECK_EQ(board::Utf8FromWide(wide), utf8);
    CHECK(board::WideFromUtf8(utf8) == wide);
    // hid.dll's strings come in fixed buffers, ended by a NUL.
    const wchar_t buffer[8] = {L'R', L'G', L'B', L'\0', L'x', L'y'};
    CHECK_EQ(board::Utf8FromWide(buffer, 8), std::string("RGB"));
    CHECK_EQ(board::Utf8FromWide(L""), std::string());
}

}  // namespace
