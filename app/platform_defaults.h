// SPDX-License-Identifier: MIT
// Defaults for Qt's platform that differ by system, set before the application is made.
#pragma once

/// Under Wine, Qt's Windows platform draws text with FreeType (fontengine=freetype): its GDI
/// engine under Wine draws bold faces nearly as regular, and the headings lose their weight.
/// A -platform option or QT_QPA_PLATFORM given by the user wins. Nothing elsewhere.
void SetPlatformDefaults();
