// SPDX-License-Identifier: MIT
// The window's board link: which board it claims, what it writes and when, and what it shows.
#include <cerrno>

#include "window_fixture.h"

class BoardLinkTest : public QObject {
    Q_OBJECT
private slots:
    void startWithoutBoardWritesNothingAndShowsDetached() {
        WindowFixture f;
        f.backend.Plug(0x046D, 0xC077);
        f.Start();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QVERIFY(f.backend.AllWrites().empty());
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board not Detected"));
    }

    void startWithBoardWritesTheDefaultReportOnceBeforeAnyInput() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start(false);
        QVERIFY2(f.backend.AllWrites().empty(), "nothing is written before the event loop runs");
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral("lblHIDstatus"));
        f.Settle();
        const auto writes = f.backend.Writes(board);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Hex(writes[0]), WindowFixture::kDefaultReport);
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void boardsWithOtherIdsAreNeverClaimed_data() {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::newRow("1FC9:0004") << 0x1FC9 << 0x0004;
        QTest::newRow("other vendor :0003") << 0x04D8 << 0x0003;
        QTest::newRow("swapped ids") << 0x0003 << 0x1FC9;
    }
    void boardsWithOtherIdsAreNeverClaimed() {
        QFETCH(int, vendor);
        QFETCH(int, product);
        WindowFixture f;
        f.backend.Plug(quint16(vendor), quint16(product));
        f.Start();
        f.backend.Plug(quint16(vendor), quint16(product));
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QVERIFY(f.backend.AllWrites().empty());
    }

    void onlyTheFirstOfTwoBoardsIsClaimedUntilItGoes() {
        WindowFixture f;
        f.backend.Plug(0x1FC9, 0x0004);
        const std::string first = f.PlugBoard();
        const std::string second = f.PlugBoard();
        f.Start();
        QCOMPARE(f.backend.WriteCount(first), std::size_t{1});
        QCOMPARE(f.backend.WriteCount(second), std::size_t{0});

        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);  // red 1, written to the first
        f.backend.Unplug(first);
        f.DevicesChanged();
        const auto writes = f.backend.Writes(second);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Hex(writes[0]), QByteArray("00 00 ff ff ff ff 01 00 00 00"));
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void replugReceivesTheReportAsItStood() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        QTest::keyClick(f.Find("trbBlue"), Qt::Key_End);
        f.backend.Unplug(board);
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QVERIFY(!f.Find("trbBlue")->isEnabled());
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board not Detected"));

        const std::string again = f.backend.PlugAt(board, 0x1FC9, 0x0003);
        f.DevicesChanged();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(Hex(f.backend.Writes(again).back()), QByteArray("00 00 ff ff ff ff 00 00 ff 00"));
        QVERIFY(f.Find("trbBlue")->isEnabled());
    }

    void changeNotInvolvingTheBoardWritesNothing() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        board::HidDevice* claimed = f.window->ClaimedDevice();
        const std::string mouse = f.backend.Plug(0x046D, 0xC077);
        f.DevicesChanged();
        f.backend.Unplug(mouse);
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), claimed);
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void failedWritesAreSilentAndTheNextOneIsTried() {
        WindowFixture f;
        const std::string board = f.PlugBoard({.write_result = -1});
        f.Start();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QTest::keyClick(f.Find("trbGreen"), Qt::Key_Up);
        f.backend.SetWriteResult(board, -2);
        QTest::keyClick(f.Find("trbGreen"), Qt::Key_Up);
        const auto writes = f.backend.Writes(board);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Hex(writes[0]), QByteArray("00 00 ff ff ff ff 00 02 00 00"));
    }

    void boardGoneBeforeTheNotificationIsWrittenToSilently() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        f.backend.Unplug(board);  // not yet noticed
        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QCOMPARE(f.backend.OpenHandles(), 0);
    }

    void boardWithoutAccessIsStillClaimed() {
        WindowFixture f;
        const std::string board = f.PlugBoard({.open_error = EACCES});
        f.Start();
        board::HidDevice* claimed = f.window->ClaimedDevice();
        QVERIFY(claimed != nullptr);
        QVERIFY(!claimed->HasReader());
        QVERIFY(f.backend.AllWrites().empty());
        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);
        QVERIFY(f.backend.AllWrites().empty());
        QVERIFY(f.Find("trbRed")->isEnabled());
    }

    void boardWithoutPermissionSaysSoUntilAccessArrives() {
        WindowFixture f;
        const std::string board = f.PlugBoard({.open_error = EACCES});
        f.Start();
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QVERIFY(bar->text().startsWith(
            QStringLiteral(" RGB Demo Board found, but no permission to open it")));
        QVERIFY(bar->text().contains(QStringLiteral("udev rule")));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0xC8, 0x78, 0x00));

        f.backend.SetOpenError(board, 0);
        f.DevicesChanged();
        QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0x00, 0x80, 0x00));
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
        QCOMPARE(Hex(f.backend.Writes(board)[0]), WindowFixture::kDefaultReport);
        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);
        QCOMPARE(Hex(f.backend.Writes(board).back()), QByteArray("00 00 ff ff ff ff 01 00 00 00"));
        f.backend.PushInput(board, {0, 0});
        QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
    }

    void otherOpenFailuresKeepThePlainStatus() {
        WindowFixture f;
        f.PlugBoard({.open_error = EIO});
        f.Start();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void switchReportsAreShownInOrder() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        QCOMPARE(f.Text("lblButtonStatus"), QStringLiteral("Button Not Pressed"));
        QStringList seen;
        auto* label = f.Find<QLabel>("lblButtonStatus");
        for (const std::uint8_t state : {1, 0, 1}) {
            f.backend.PushInput(board, {0, state, 0x55});
            const QString expected = state == 0 ? "SW5 Pressed" : "SW5 Not Pressed";
            QTRY_COMPARE(label->text(), expected);
            seen << label->text();
        }
        QCOMPARE(seen, (QStringList{"SW5 Not Pressed", "SW5 Pressed", "SW5 Not Pressed"}));
    }

    void reportWithoutDataDoesNotReadAsPressed() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        f.backend.PushInput(board, {0, 1});
        QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Not Pressed"));
        f.backend.PushInput(board, {0});
        QTRY_COMPARE(f.backend.InputsConsumed(board), std::size_t{2});
        f.Settle();
        QCOMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Not Pressed"));
    }

    void unplugWhileAReportIsHandedOverFinishesPromptly() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        for (int round = 0; round < 20; ++round) {
            f.backend.PushInput(board, {0, std::uint8_t(round % 2)});
            f.backend.Unplug(board);
            f.DevicesChanged();
            QCOMPARE(f.window->ClaimedDevice(), nullptr);
            QCOMPARE(f.backend.OpenHandles(), 0);
            f.backend.PlugAt(board, 0x1FC9, 0x0003);
            f.DevicesChanged();
            QVERIFY(f.window->ClaimedDevice() != nullptr);
        }
        f.window.reset();
        QCOMPARE(f.backend.OpenHandles(), 0);
    }

    void twoRunsStartFromTheSameState() {
        for (int run = 0; run < 2; ++run) {
            WindowFixture f;
            const std::string board = f.PlugBoard();
            f.Start();
            QCOMPARE(Hex(f.backend.Writes(board).at(0)), WindowFixture::kDefaultReport);
            QTest::keyClick(f.Find("trbIntensity"), Qt::Key_PageUp);
            QTest::mouseClick(f.window->LedBox(3), Qt::LeftButton);
        }
    }
};

QTEST_MAIN(BoardLinkTest)
#include "board_link_test.moc"
