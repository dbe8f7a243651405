// SPDX-License-Identifier: MIT
// The window's designed fonts and colours, set as fonts and palettes rather than style sheets:
// no style-sheet polish at start-up, and a label's colours change without polishing it again.
#pragma once

#include <QFont>
#include <QPalette>

class QWidget;
namespace Ui {
class TfrmMain;
}

/// The light palette the form's colours were chosen on (Qt's own light one, which Fusion draws
/// with), whatever the desktop's theme: the window applies it as a whole, its background
/// included, so that its fixed colours (black, blue and navy texts, light buttons) stay readable
/// under a dark theme too.
QPalette DesignedPalette();

/// @p family at @p pixel_size pixels, bold or not: a font as the form describes one.
QFont DesignedFont(const char* family, int pixel_size, bool bold);

/// @p base with its text colour set (WindowText, the role a label draws its text in).
QPalette TextPalette(QPalette base, const char* text_colour);

/// @p base with its text and background set, for a label that fills its background
/// (setAutoFillBackground): its sunken frame's edges are shaded from the fill.
QPalette LabelPalette(QPalette base, const char* text_colour, const char* background);

/// Sets the palette, fonts and text colours the form describes: the window's palette and default
/// font and every static text's font and colours, as they stand before the first status update.
void StyleForm(QWidget& window, Ui::TfrmMain& ui);
