// SPDX-License-Identifier: MIT
#include "ui/initial_placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The window manager adds its frame only once the window is shown; until then it is taken to
// be as large as in the design, whose outer size is 643 x 402 around a client area of 627 x 364.
constexpr QMargins kFrameBeforeShow(8, 30, 8, 8);

/// @p start moved by as little as it takes to keep [start, start + length) within
/// [low, high]; when it cannot, start is low.
int Within(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length + 1));
}

}  // namespace

void PlaceInitially(QWidget& window, QPoint designed) {
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.move(designed);
        return;
    }
    QSize outer = window.frameGeometry().size();
    if (outer == window.size()) outer = window.size().grownBy(kFrameBeforeShow);
    const QRect area = screen->availableGeometry();
    window.move(Within(designed.x(), outer.width(), area.left(), area.right()),
                Within(designed.y(), outer.height(), area.top(), area.bottom()));
}
