// SPDX-License-Identifier: MIT
#pragma once

class QPoint;
class QWidget;

/// Moves the top-level @p window, not yet shown, to @p designed (where its frame's top-left
/// corner goes) when the whole window fits there on the screen it opens on: the screen that
/// holds @p designed, or else the primary screen. Otherwise moves it by as little as it takes
/// into that screen's available geometry; a window larger than that keeps its top-left corner,
/// and with it the title bar, on the screen.
void PlaceInitially(QWidget& window, QPoint designed);
