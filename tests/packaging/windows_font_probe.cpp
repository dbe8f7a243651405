// SPDX-License-Identifier: MIT
// What face the value labels get on this system, and how wide their texts are: loads the
// fonts beside the program as the panel does, asks for the labels' designed font (Arial Narrow,
// 13 px, through the panel's substitutes) and prints the family Windows gives and the narrowest
// and widest of "0x00" to "0xFF". Run from the Windows package's folder by
// windows_fonts_test.sh.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/bundled_fonts.h"
#include "ui/font_substitutes.h"

int main(int argc, char* argv[]) {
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
    return 0;
}
