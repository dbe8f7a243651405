// SPDX-License-Identifier: MIT
#include "ui/announce.h"

#include <QLabel>

void ShowAnnounced(QLabel& label, const QString& text) {
    // A name of its own would stand in for the text and silence the event QLabel raises.
    Q_ASSERT(label.accessibleName().isEmpty());
    if (label.text() == text) {
        return;
    }
    label.setText(text);  // raises QAccessible::NameChanged
}
