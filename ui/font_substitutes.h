// SPDX-License-Identifier: MIT
#pragma once

/// Maps the window's designed font faces to metric-compatible free faces where the designed
/// ones are missing (a no-op for faces the system has).
void InstallFontSubstitutes();
