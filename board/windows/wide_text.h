// SPDX-License-Identifier: MIT
// Windows' UTF-16 text and the board link's UTF-8 strings.
#pragma once

#include <string>

namespace board {

std::wstring WideFromUtf8(const std::string& text);
/// Up to the first NUL, if any.
std::string Utf8FromWide(const wchar_t* text, std::size_t length);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace board
