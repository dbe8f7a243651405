// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

// The fill of the slider thumbs and the glow button: an upper half running from one colour to
// another over a lower half with its own pair, split sharply at the middle.
struct TwoPartGradient {
    QColor upperFrom;
    QColor upperTo;
    QColor lowerFrom;
    QColor lowerTo;
    QColor border;

    QLinearGradient brushFor(const QRectF& rect) const {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0.0, upperFrom);
        gradient.setColorAt(0.5, upperTo);
        gradient.setColorAt(0.5001, lowerFrom);
        gradient.setColorAt(1.0, lowerTo);
        return gradient;
    }
};
