// SPDX-License-Identifier: MIT
// The drive mark on Windows: a named mutex per board in the session. It is never owned; it
// exists while any program holds a handle to it, so finding it already there is the sign.
#include "board/drive_mark.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace board {
namespace {

/// The mutex's name for the device at @p path: device paths are long and hold backslashes,
/// which a kernel object's name may not, so the name carries a hash of the path (letter case
/// ignored, as Windows ignores it in device paths).
std::wstring MutexNameFor(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const unsigned char c : path) {
        hash ^= static_cast<std::uint64_t>(std::tolower(c));
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\rgb-led-control-board-%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

DriveMark::DriveMark(const std::string& path) {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexNameFor(path).c_str());
    if (mutex == nullptr) return;
    driven_by_others_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

DriveMark::~DriveMark() {
    if (handle_ != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace board
