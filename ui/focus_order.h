// SPDX-License-Identifier: MIT
// Where the generated LED boxes land in the window's focus order.
#pragma once

#include <QList>
#include <QString>

/// Returns the window's focus places after the LED grid has been built.
///
/// @p declared lists the window's declared focus places in order, the template box first.
/// Each generated box joins the end of the list when it gets its parent; then, in grid order
/// (row by row), each box n = 8 * column + row is moved to place template + 16 * row + column,
/// or to the end when that place is past the last one. Boxes are named "LED<n>".
QList<QString> FocusOrderAfterGrid(const QList<QString>& declared, int led_count = 32);
