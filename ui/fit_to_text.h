// SPDX-License-Identifier: MIT
#pragma once

class QLabel;

/// Gives @p label the width its text needs, as QLabel's size hint has it, keeping its left
/// edge and its height. Working a hint out costs several microseconds, many times a slider
/// step, so each label remembers its widths per text; a change of font or style forgets them.
void FitWidthToText(QLabel& label);
