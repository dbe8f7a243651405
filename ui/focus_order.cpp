// SPDX-License-Identifier: MIT
#include "focus_order.h"

// Replays, on a list of names, the appending and moving of each grid box, so the result depends on
// the order of the moves. An empty list comes back unchanged.
QList<QString> FocusOrderAfterGrid(const QList<QString>& declared, int led_count) {
    QList<QString> places = declared;
    if (places.isEmpty()) {
        return places;
    }
    const QString template_name = places.front();
    const auto name_of = [&](int n) {
        return n == 0 ? template_name : QStringLiteral("LED%1").arg(n);
    };
    const qsizetype template_place = 0;
    const int rows = 8;
    const int columns = led_count / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int n = rows * column + row;
            const QString name = name_of(n);
            if (!places.contains(name)) {
                places.append(name);
            }
            places.removeOne(name);
            // Box 19 is row 3, column 2, so it wants place 50; in a shorter list it goes last.
            const qsizetype wanted = template_place + 16 * row + column;
            places.insert(std::min(wanted, places.size()), name);
        }
    }
    return places;
}
