// SPDX-License-Identifier: MIT
#include "ui/about_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include "board/board_model.h"

QString AboutText() {
    const QString version = QCoreApplication::applicationVersion();
    const QString ids = QStringLiteral("%1:%2")
                            .arg(board::kBoardVendorId, 4, 16, QLatin1Char('0'))
                            .arg(board::kBoardProductId, 4, 16, QLatin1Char('0'))
                            .toUpper();
#ifdef Q_OS_WIN
    const QString manual =
        QStringLiteral("README.txt in the program's folder, and <code>rgb-led-ctl --help</code>");
#else
    const QString manual =
        QStringLiteral("<code>man rgb-led-control</code>, <code>man rgb-led-ctl</code>");
#endif
    return QStringLiteral(
               "<h3>RGB LED Control %1</h3>"
               "<p>The control panel of the USB RGB LED demo board (USB ID %2): which of its 32 "
               "LEDs are lit, their colour and intensity, and its two built-in sequences.</p>"
               "<p><b>Keys</b><br>"
               "Alt+R, Alt+G, Alt+B, Alt+I: the red, green, blue, intensity slider (then the "
               "arrows, Page Up, Page Down, Home, End)<br>"
               "Alt+M, Alt+1, Alt+2: Manual, Sequence #1, Sequence #2<br>"
               "Alt+U: send on every change, or only on Send Messages<br>"
               "Alt+S: Send Messages<br>"
               "Tab: the LEDs row by row, then the controls; Space ticks an LED<br>"
               "F1: this box; Ctrl+Q or Ctrl+W: close the window</p>"
               "<p><b>Manual</b>: %3</p>")
        .arg(version.isEmpty() ? QString() : version, ids, manual);
}

void ShowAboutBox(QWidget& window) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About RGB LED Control"),
                                AboutText(), QMessageBox::Close, &window);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
