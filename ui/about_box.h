// SPDX-License-Identifier: MIT
// The About box: what the panel is, its version, the board it looks for, its keys and manual.
#pragma once

class QWidget;
class QString;

/// The About box's text (rich text).
QString AboutText();
/// Opens the About box over @p window, without blocking: it closes itself when dismissed.
void ShowAboutBox(QWidget& window);
