// SPDX-License-Identifier: MIT
// Wine says it is Wine by an export of its ntdll that Windows' has not.
#include <windows.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform_defaults.h"

void SetPlatformDefaults() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (wine && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=freetype"));
    }
}
