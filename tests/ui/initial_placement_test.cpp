// SPDX-License-Identifier: MIT
// Where the window opens, on the offscreen screens this run was given (CMakeLists.txt: one run
// per set of screens and scale factor), or on an X server with a desktop panel
// (initial_placement_x11_test.sh). RGB_EXPECTED_POSITION is where its frame's top-left
// corner must be, in device-independent pixels: the designed 364,372 when the whole window
// fits there, otherwise inside the screen's available geometry.
#include <QScreen>

#include "window_fixture.h"

class InitialPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void windowOpensWhollyOnItsScreen() {
        const QStringList expected =
            QString::fromLatin1(qgetenv("RGB_EXPECTED_POSITION")).split(QLatin1Char(','));
        QCOMPARE(expected.size(), 2);
        const QPoint position(expected[0].toInt(), expected[1].toInt());

        WindowFixture f;
        f.Start();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->pos(), position);
        QCOMPARE(f.window->size(), QSize(627, 364));
        const QScreen* screen = f.window->screen();
        QCOMPARE(screen, QGuiApplication::screenAt(position));
        const QRect area = screen->availableGeometry();
        const QRect frame = f.window->frameGeometry();
        QVERIFY2(
            area.contains(frame) || (frame.width() > area.width() && frame.left() == area.left()),
            qPrintable(QStringLiteral("frame %1,%2 %3x%4 on screen %5,%6 %7x%8")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())));
        // The status bar, the last thing down the window, is on the screen.
        const QRect status(f.Find("lblHIDstatus")->mapToGlobal(QPoint(0, 0)),
                           f.Find("lblHIDstatus")->size());
        QVERIFY(area.contains(status.bottomLeft()));
    }
};

QTEST_MAIN(InitialPlacementTest)
#include "initial_placement_test.moc"
