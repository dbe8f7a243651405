// SPDX-License-Identifier: MIT
#include "parent_console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

namespace {

bool Given(DWORD which) {
    return GetFileType(GetStdHandle(which)) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
    const bool out_given = Given(STD_OUTPUT_HANDLE);
    const bool err_given = Given(STD_ERROR_HANDLE);
    if (out_given && err_given) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out_given && !std::freopen("CONOUT$", "w", stdout)) return;
    if (!err_given && !std::freopen("CONOUT$", "w", stderr)) return;
}
#else
void UseParentConsole() {}
#endif
