// SPDX-License-Identifier: MIT
// The contrast of the window's texts, measured from its pixels: the WCAG ratio of a text's
// strongest pixel against the colour most of its room is filled with.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cmath>
#include <map>

inline double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

inline double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The contrast of what is drawn in @p room (window coordinates) of @p image: the colour most
/// of the room shows is the background, the pixel that stands out most from it the text.
inline double ContrastIn(const QImage& image, QRect room) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(room.topLeft() * ratio, room.size() * ratio);
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const auto background = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first;
    double strongest = 1.0;
    for (const auto& [rgb, count] : counts) {
        strongest = std::max(strongest, Contrast(QColor(rgb), QColor(background)));
    }
    return strongest;
}

/// Where @p widget draws its text (or, for a slider, its left ticks), in window coordinates.
inline QRect TextRoom(QWidget* widget) {
    QRect room;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        room = label->contentsRect();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        room = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                              QStyle::SC_GroupBoxLabel, group);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (qobject_cast<QPushButton*>(widget) != nullptr) {
        room = widget->rect().adjusted(4, 4, -4, -4);
    } else if (qobject_cast<QSlider*>(widget) != nullptr) {
        room = QRect(0, 0, widget->width() / 2 - 12, widget->height());  // left of the thumb
    }
    return room.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
}

inline const char* const kTexts[] = {
    "lblRed",
    "StaticText1",
    "StaticText2",
    "StaticText3",
    "lblR",
    "lblG",
    "lblB",
    "lblI",
    "lblHIDstatus",
    "lblButtonStatus",
    "lblSpeed",
    "CheckBox0",
    "LED31",
    "chbAuto",
    "rdgSequence",
    "rdgSequenceItem0",
    "rdgSequenceItem2",
    "btnSend",
    "trbBlue",
};
