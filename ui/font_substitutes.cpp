#include "font_substitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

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
    const QStringList families = QFontDatabase::families();
    for (const Substitute& s : kSubstitutes) {
        const QString designed = QString::fromLatin1(s.designed);
        if (!families.contains(designed, Qt::CaseInsensitive)) {
            QFont::insertSubstitution(designed, QString::fromLatin1(s.replacement));
        }
    }
}
