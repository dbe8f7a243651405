// SPDX-License-Identifier: MIT
// The window names the board it drives, and says so when another program drives it too.
#include <QDir>

#include "board/drive_mark.h"
#include "window_fixture.h"

class BoardNamingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(WindowFixture::kPrivateDriveMarks);
        QVERIFY(qgetenv("XDG_RUNTIME_DIR").startsWith(QDir::tempPath().toLocal8Bit()));
    }

    void titleAndDescriptionNameTheBoard_data() {
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("title");  // %1: the board's path
        QTest::addColumn<QString>("description");
        QTest::newRow("with a serial")
            << true << "SN-0042"
            << QString::fromUtf8("RGB Demo Board SN-0042 \u2014 RGB LED Control")
            << "The board with serial SN-0042, at %1";
        QTest::newRow("without one")
            << true << "" << QString::fromUtf8("RGB Demo Board %1 \u2014 RGB LED Control")
            << "The board at %1";
        QTest::newRow("no board") << false << "" << "RGB LED Control"
                                  << "No board claimed";
    }
    void titleAndDescriptionNameTheBoard() {
        QFETCH(bool, board);
        QFETCH(QString, serial);
        QFETCH(QString, title);
        QFETCH(QString, description);
        WindowFixture f;
        const std::string path = board ? f.PlugBoard() : std::string();
        f.window = std::make_unique<TfrmMain>(f.shared_backend, f.watcher);
        f.window->ReadSerialsWith([&](const std::string& asked) {
            return asked == path ? serial.toStdString() : std::string();
        });
        f.window->show();
        QTRY_VERIFY(f.Text("lblHIDstatus") != QStringLiteral("lblHIDstatus"));
        const QString node = QString::fromStdString(path);
        QCOMPARE(f.window->windowTitle(), title.contains("%1") ? title.arg(node) : title);
        // Without a board, the description goes on to say how to get one.
        const QString described = f.window->accessibleDescription();
        QVERIFY2(board ? described == description.arg(node) : described.startsWith(description),
                 qPrintable(described));
        QCOMPARE(f.window->accessibleName(), QStringLiteral("RGB LED Control"));
        if (board) {
            // Unplugged: nothing is named any more.
            f.backend.Unplug(path);
            f.DevicesChanged();
            QCOMPARE(f.window->windowTitle(), QStringLiteral("RGB LED Control"));
            QVERIFY(
                f.window->accessibleDescription().startsWith(QStringLiteral("No board claimed")));
        }
    }

    // With no board claimed, the status bar's tooltip says how to get one: which board is
    // awaited, and while one is chosen the title names it. Once it comes, the title names it as
    // the board driven and the tooltip has nothing more to say.
    void missingBoardIsExplained_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("awaited");  // in the tooltip
        const QString app = QString::fromUtf8(" \u2014 RGB LED Control");
        QTest::newRow("any board") << "" << "" << "RGB LED Control"
                                   << "Plug the RGB LED demo board (USB ID 1FC9:0003) in";
        QTest::newRow("--serial") << "" << "NOPE" << "Waiting for RGB Demo Board NOPE" + app
                                  << "Waiting for the board with serial NOPE (USB ID 1FC9:0003)";
        QTest::newRow("--device") << "/dev/null" << ""
                                  << "Waiting for RGB Demo Board /dev/null" + app
                                  << "Waiting for a board at /dev/null (USB ID 1FC9:0003)";
        QTest::newRow("both") << "/dev/null" << "NOPE"
                              << "Waiting for RGB Demo Board NOPE at /dev/null" + app
                              << "Waiting for the board with serial NOPE at /dev/null";
    }
    void missingBoardIsExplained() {
        QFETCH(QString, device);
        QFETCH(QString, serial);
        QFETCH(QString, title);
        QFETCH(QString, awaited);
        WindowFixture f;
        // A board is there, but not the one chosen (when one is).
        const std::string other = device.isEmpty() && serial.isEmpty() ? "" : f.PlugBoard();
        f.window = std::make_unique<TfrmMain>(f.shared_backend, f.watcher);
        f.window->ClaimOnly({.device = device.toStdString(), .serial = serial.toStdString()});
        f.window->ReadSerialsWith([](const std::string&) { return std::string("SN-OTHER"); });
        f.window->show();
        QTRY_VERIFY(f.Text("lblHIDstatus") != QStringLiteral("lblHIDstatus"));
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board not Detected"));
        QCOMPARE(f.window->windowTitle(), title);
        const QString tip = f.Find("lblHIDstatus")->toolTip();
        for (const QString& part : {awaited, QStringLiteral("rgb-led-ctl list"),
                                    QStringLiteral("rgb-led-virtual-board")}) {
            QVERIFY2(tip.contains(part), qPrintable(tip));
        }
        QVERIFY(f.window->accessibleDescription().contains(awaited));
        if (device.isEmpty() && serial.isEmpty()) {
            // The board comes: it is claimed, named, and nothing more is said.
            const std::string path = f.PlugBoard();
            f.DevicesChanged();
            QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
            QCOMPARE(f.window->windowTitle(),
                     QString::fromUtf8("RGB Demo Board SN-OTHER \u2014 RGB LED Control"));
            QVERIFY(f.Find("lblHIDstatus")->toolTip().isEmpty());
        }
    }

    // Two panels on one board: the second says so; the first, alone when it took the board,
    // says nothing. Once both have let go, a third is alone again.
    void secondPanelSaysTheBoardIsDriven() {
        const QString shared = QStringLiteral(", also driven by another program");
        WindowFixture first;
        const std::string path = first.PlugBoard();
        first.Start();
        QVERIFY(!first.window->windowTitle().contains(shared));
        QVERIFY(first.Find("lblHIDstatus")->toolTip().isEmpty());

        // The second panel's backend lists the same board on the same path.
        WindowFixture second;
        QCOMPARE(second.backend.PlugAt(path, WindowFixture::kVendor, WindowFixture::kProduct),
                 path);
        second.Start();
        QVERIFY2(second.window->windowTitle().contains(shared),
                 qPrintable(second.window->windowTitle()));
        QVERIFY(second.window->accessibleDescription().contains(
            QStringLiteral("Another program drives this board too")));
        QVERIFY(!second.Find("lblHIDstatus")->toolTip().isEmpty());
        // It goes on: the status holds its usual text, and the board gets its report.
        QCOMPARE(second.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
        QCOMPARE(second.WrittenTo(path).size(), std::size_t{1});
        second.DevicesChanged();
        QVERIFY(second.window->windowTitle().contains(shared));
        QVERIFY(!first.window->windowTitle().contains(shared));

        // rgb-led-ctl, or any program with a mark, sees both.
        QVERIFY(board::DriveMark(path).DrivenByOthers());
        first.window.reset();
        QVERIFY(board::DriveMark(path).DrivenByOthers());
        second.backend.Unplug(path);
        second.DevicesChanged();
        QCOMPARE(second.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board not Detected"));
        const board::DriveMark alone(path);
        QVERIFY(alone.Held());
        QVERIFY(!alone.DrivenByOthers());
    }

    // A board the panel cannot open is not driven by it: no mark is held for it.
    void noMarkOnABoardThatDoesNotOpen() {
        WindowFixture f;
        const std::string path = f.PlugBoard({.open_error = EACCES});
        f.Start();
        QVERIFY(!board::DriveMark(path).DrivenByOthers());
    }
};

QTEST_MAIN(BoardNamingTest)
#include "board_naming_test.moc"
