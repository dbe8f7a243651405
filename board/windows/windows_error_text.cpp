// SPDX-License-Identifier: MIT
// Windows' own message for an error code, in the user's language (FormatMessage). Part of the
// core on Windows, which cause texts come from; it needs nothing beyond kernel32.
#include <windows.h>

#include "board/cause_text.h"

namespace board {

std::string WindowsErrorText(unsigned long code) {
    const std::string number = "Windows error " + std::to_string(code);
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return number;
    std::wstring message(buffer, length);
    ::LocalFree(buffer);
    // Windows ends its messages with a line break.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return number;
    const int size = ::WideCharToMultiByte(
        CP_UTF8, 0, message.data(), static_cast<int>(message.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), text.data(),
                          size, nullptr, nullptr);
    return text + " (" + number + ")";
}

}  // namespace board
