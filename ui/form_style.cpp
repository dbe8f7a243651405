// SPDX-License-Identifier: MIT
#include "ui/form_style.h"

#include <QLabel>
#include <QWidget>
#include <iterator>

#include "ui/font_substitutes.h"
#include "ui_main_window.h"

QPalette DesignedPalette() {
    // Qt's own light palette (Fusion's), written out: Fusion's standardPalette() hands out the
    // desktop's palette where a platform theme gives one, a dark one under a dark desktop, and
    // the design's fixed colours are meant for light grey. Per role, in the order of
    // QPalette::ColorRole from WindowText to PlaceholderText: active (and inactive), disabled.
    static constexpr QRgb kColours[][2] = {
        {0xff000000, 0xffbebebe}, {0xffefefef, 0xffefefef}, {0xffffffff, 0xffffffff},
        {0xffcacaca, 0xffcacaca}, {0xff9f9f9f, 0xffbebebe}, {0xffb8b8b8, 0xffb8b8b8},
        {0xff000000, 0xffbebebe}, {0xffffffff, 0xffffffff}, {0xff000000, 0xffbebebe},
        {0xffffffff, 0xffefefef}, {0xffefefef, 0xffefefef}, {0xff767676, 0xffb1b1b1},
        {0xff308cc6, 0xff919191}, {0xffffffff, 0xffffffff}, {0xff0000ff, 0xff0000ff},
        {0xffff00ff, 0xffff00ff}, {0xfff7f7f7, 0xfff7f7f7}, {0xff000000, 0xff000000},
        {0xffffffdc, 0xffffffdc}, {0xff000000, 0xff000000}, {0x80000000, 0x80000000},
    };
    static const QPalette palette = [] {
        QPalette designed;
        for (int role = 0; role < int(std::size(kColours)); ++role) {
            const auto colour_role = QPalette::ColorRole(role);
            const QColor active = QColor::fromRgba(kColours[role][0]);
            designed.setColor(QPalette::Active, colour_role, active);
            designed.setColor(QPalette::Inactive, colour_role, active);
            designed.setColor(QPalette::Disabled, colour_role, QColor::fromRgba(kColours[role][1]));
        }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        // Qt 6.6's accent colour, which Fusion draws checked boxes and focus with: the highlight.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            designed.setColor(group, QPalette::Accent, designed.color(group, QPalette::Highlight));
        }
#endif
        return designed;
    }();
    return palette;
}

QFont DesignedFont(const char* family, int pixel_size, bool bold) {
    QFont font(InstalledFamily(family));
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QPalette TextPalette(QPalette base, const char* text_colour) {
    base.setColor(QPalette::WindowText, QColor(QLatin1String(text_colour)));
    return base;
}

QPalette LabelPalette(QPalette base, const char* text_colour, const char* background) {
    base = TextPalette(base, text_colour);
    const QColor fill{QLatin1String(background)};
    base.setColor(QPalette::Window, fill);
    // The sunken frame's edges, shaded from the fill as a style sheet's background shades them.
    base.setColor(QPalette::Light, fill.lighter(115));
    base.setColor(QPalette::Midlight, fill.lighter(107));
    base.setColor(QPalette::Dark, fill.darker(150));
    base.setColor(QPalette::Shadow, fill.darker(300));
    return base;
}

void StyleForm(QWidget& window, Ui::TfrmMain& ui) {
    // Before the texts' palettes, which are derived from it.
    window.setPalette(DesignedPalette());
    // The window's font, which its check boxes, radio items, group box and button inherit.
    window.setFont(DesignedFont("MS Sans Serif", 11, false));
    // The sequence group keeps a style sheet of its own: under one, the group's title sits where
    // it always has (2 px further right than the plain style puts it).
    ui.rdgSequence->setStyleSheet(QStringLiteral("QGroupBox, QRadioButton { font: 11px \"%1\"; }")
                                      .arg(InstalledFamily("MS Sans Serif")));
    // A widget under a style sheet takes the application's palette, not its parent's.
    ui.rdgSequence->setPalette(DesignedPalette());
    for (QWidget* item : {ui.rdgSequenceItem0, ui.rdgSequenceItem1, ui.rdgSequenceItem2}) {
        item->setPalette(DesignedPalette());
    }

    struct Text {
        QLabel* label;
        const char* family;
        int pixel_size;
        bool bold;
        const char* colour;  ///< nullptr: the window's text colour
    };
    const Text texts[] = {
        {ui.lblRed, "Arial", 13, true, "#FF0000"},
        {ui.StaticText1, "Arial", 13, true, "#008000"},
        {ui.StaticText2, "Arial", 13, true, "#0000FF"},
        {ui.StaticText3, "Arial", 13, true, "#000000"},
        {ui.lblR, "Arial Narrow", 13, false, "#FF0000"},
        {ui.lblG, "Arial Narrow", 13, false, "#008000"},
        {ui.lblB, "Arial Narrow", 13, false, "#0000FF"},
        {ui.lblI, "Arial Narrow", 13, false, nullptr},
        {ui.lblHIDstatus, "Calibri", 12, true, "#FFFFFF"},
        {ui.lblButtonStatus, "Calibri", 12, true, nullptr},
        {ui.lblSpeed, "Calibri", 12, true, nullptr},
    };
    for (const Text& text : texts) {
        text.label->setFont(DesignedFont(text.family, text.pixel_size, text.bold));
        if (text.colour != nullptr) {
            text.label->setPalette(TextPalette(text.label->palette(), text.colour));
        }
    }
    // Blue on cream until a switch report or a speed change says otherwise.
    for (QLabel* label : {ui.lblButtonStatus, ui.lblSpeed}) {
        label->setAutoFillBackground(true);
        label->setPalette(LabelPalette(label->palette(), "#0000FF", "#FFFBF0"));
    }
}
