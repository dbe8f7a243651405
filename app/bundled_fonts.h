// SPDX-License-Identifier: MIT
// The fonts that travel with the program, for systems that lack the window's faces.
#pragma once

/// Makes every TrueType font in the fonts folder beside the program available to the window
/// (the Windows package carries Liberation Sans Narrow there, as Windows has no Arial Narrow).
/// Without that folder, as on Linux, the system's fonts serve alone. Needs the application.
void LoadBundledFonts();
