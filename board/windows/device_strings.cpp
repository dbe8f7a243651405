// SPDX-License-Identifier: MIT
#include "device_strings.h"

#include "wide_text.h"
#include "windows_hid_headers.h"

namespace board {
namespace {

/// One of hid.dll's string getters on @p device, or empty.
std::string AskString(HANDLE device, BOOLEAN(__stdcall* get)(HANDLE, PVOID, ULONG)) {
    // A USB string descriptor holds at most 126 UTF-16 units; room for a NUL after them.
    wchar_t text[128] = {};
    if (!get(device, text, sizeof text - sizeof text[0])) return {};
    return Utf8FromWide(text, sizeof text / sizeof text[0]);
}

}  // namespace

HidDeviceStrings ReadHidDeviceStrings(const std::string& path) {
    const HANDLE device =
        ::CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return {};
    HidDeviceStrings strings{AskString(device, HidD_GetManufacturerString),
                             AskString(device, HidD_GetProductString),
                             AskString(device, HidD_GetSerialNumberString)};
    ::CloseHandle(device);
    return strings;
}

}  // namespace board
