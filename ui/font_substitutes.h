// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// Maps the window's designed font faces to metric-compatible free faces where the designed
/// ones are missing (a no-op for faces the system has).
void InstallFontSubstitutes();

/// The family to ask for in place of the designed @p family: the family itself where the system
/// has it, otherwise its free substitute. Asking for a family the system has skips the search
/// through fallbacks that a missing family costs each time a font is first used.
QString InstalledFamily(const char* family);
