// SPDX-License-Identifier: MIT
#include "ui/group_items.h"

#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace {

constexpr int kItemHeight = 17;
constexpr int kItemLeft = 8;

/// Inside the frame's line and below the title.
QRect ItemRoom(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = group.style();
    const QRect contents =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, &group);
    const QRect frame =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &group);
    return contents & frame.adjusted(1, 1, -1, -1);
}

}  // namespace

void PlaceGroupItems(QGroupBox& group, const QList<QWidget*>& items) {
    if (items.isEmpty()) return;
    const QRect room = ItemRoom(group);
    const int count = static_cast<int>(items.size());
    const int height = std::min(kItemHeight, room.height() / count);
    const int spare = room.height() - count * height;
    const int left = std::max(kItemLeft, room.left());
    const int width = room.right() - (left - room.left()) - left + 1;
    for (int k = 0; k < count; ++k) {
        // The spare room shared out: before the first item, between items and after the last.
        const int top = room.top() + spare * (2 * k + 1) / (2 * count) + k * height;
        items[k]->setGeometry(left, top, width, height);
    }
}
