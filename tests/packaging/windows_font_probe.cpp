// SPDX-License-Identifier: MIT
// What face the value labels get on this system, and how wide their texts are: loads the
// fonts beside the program as the panel does, asks for the labels' designed font (Arial Narrow,
// 13 px, through the panel's substitutes) and prints the family Windows gives and the narrowest
// and widest of "0x00" to "0xFF"; then the ink a heading leaves, regular and bold, with the
// panel's platform defaults. Run from the Windows package's folder by
// windows_fonts_test.sh.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/bundled_fonts.h"
#include "app/platform_defaults.h"
#include "ui/font_substitutes.h"

int main(int argc, char* argv[]) {
    SetPlatformDefaults();
    QApplication application(argc, argv);
    LoadBundledFonts();
    InstallFontSubstitutes();
    QFont font(InstalledFamily("Arial Narrow"));
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    int narrowest = INT_MAX;
    int widest = 0;
    for (int value = 0; value < 256; ++value) {
        const int width = metrics.horizontalAdvance(QString::asprintf("0x%02X", value));
        narrowest = std::min(narrowest, width);
        widest = std::max(widest, width);
    }
    std::printf("family %s\nwidths %d %d\n", qPrintable(QFontInfo(font).family()), narrowest,
                widest);
    // A heading's text, bold and not: bold glyphs are wider where bold is drawn.
    QFont heading(InstalledFamily("Arial"));
    heading.setPixelSize(13);
    const int regular = QFontMetrics(heading).horizontalAdvance(QStringLiteral("Intensity"));
    heading.setBold(true);
    const int bold = QFontMetrics(heading).horizontalAdvance(QStringLiteral("Intensity"));
    // And the ink it leaves: a bold drawn as regular leaves as little.
    const auto ink = [](const QFont& face) {
        QImage image(120, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(face);
        painter.setPen(Qt::black);
        painter.drawText(2, 18, QStringLiteral("Intensity"));
        painter.end();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
        }
        return dark;
    };
    QFont regular_heading = heading;
    regular_heading.setBold(false);
    std::printf("heading %d %d\nink %d %d\n", regular, bold, ink(regular_heading), ink(heading));
    return 0;
}
