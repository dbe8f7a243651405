// SPDX-License-Identifier: MIT
#pragma once

class QLabel;
class QString;

/// Shows @p text on a status label so that assistive technology hears of the change. The
/// label has no accessible name of its own: its name is its text, and each new text raises a
/// name-changed event (on Linux, AT-SPI object:property-change:accessible-name), which screen
/// readers present. Showing the same text again raises nothing, so a refresh that changes
/// nothing is not announced twice.
void ShowAnnounced(QLabel& label, const QString& text);
