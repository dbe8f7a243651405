// SPDX-License-Identifier: MIT
// The items of a framed group, placed in one column in the room its frame leaves them.
#pragma once

#include <QList>

class QGroupBox;
class QWidget;

/// Places @p items one under the other inside @p group's frame and below its title, as the
/// group's style draws them, each as tall as designed (17 px) where the room allows, the room
/// left over shared out between them, and keeping the designed left edge (8 px) and right
/// margin. Call it once the group's font and style sheet are set.
void PlaceGroupItems(QGroupBox& group, const QList<QWidget*>& items);
