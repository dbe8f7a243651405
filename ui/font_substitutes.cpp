// SPDX-License-Identifier: MIT
#include "font_substitutes.h"

#include <QFont>

void InstallFontSubstitutes() {
    struct Substitute {
        const char* designed;
        const char* replacement;
    };
    static constexpr Substitute kSubstitutes[] = {
        {"MS Sans Serif", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Calibri", "Carlito"},
    };
    // Font matching tries a family's substitutes only when the family itself is missing.
    for (const Substitute& s : kSubstitutes) {
        QFont::insertSubstitution(QString::fromLatin1(s.designed),
                                  QString::fromLatin1(s.replacement));
    }
}
