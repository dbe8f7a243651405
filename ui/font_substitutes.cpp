// SPDX-License-Identifier: MIT
#include "font_substitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <cstring>

namespace {

struct Substitute {
    const char* designed;
    const char* replacement;
};
constexpr Substitute kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
    {"Calibri", "Carlito"},
};

}  // namespace

void InstallFontSubstitutes() {
    // Font matching tries a family's substitutes only when the family itself is missing.
    for (const Substitute& s : kSubstitutes) {
        QFont::insertSubstitution(QString::fromLatin1(s.designed),
                                  QString::fromLatin1(s.replacement));
    }
}

QString InstalledFamily(const char* family) {
    QString designed = QString::fromLatin1(family);
    // The list of installed families, not hasFamily(): that asks fontconfig to resolve the
    // name as an alias each time, which costs about as much as the search it would save.
    static const QStringList installed = QFontDatabase::families();
    if (installed.contains(designed, Qt::CaseInsensitive)) {
        return designed;
    }
    for (const Substitute& s : kSubstitutes) {
        if (std::strcmp(s.designed, family) == 0) {
            return QString::fromLatin1(s.replacement);
        }
    }
    return designed;
}
