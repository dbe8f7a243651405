// SPDX-License-Identifier: MIT
// The window's board link: which board it claims, what it writes and when, and what it shows.
#include <QElapsedTimer>
#include <cerrno>

#include "tests/fakes/open_hold_guard.h"
#include "tests/soak/process_resources.h"
#include "window_fixture.h"

namespace {

const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");
const QString kNoPermission = QStringLiteral(" RGB Demo Board found, but no permission to open it");
const QColor kAmber(0xC8, 0x78, 0x00);

}  // namespace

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
        QTRY_COMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
        QVERIFY(f.WritesDone());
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

    void failedWriteSaysNotRespondingUntilTheNewestStateLands() {
        WindowFixture f;
        const std::string board = f.PlugBoard({.write_result = -1});
        f.Start(false);
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QTRY_COMPARE(bar->text(), kNotResponding);
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), kAmber);
        QVERIFY(f.Find("trbGreen")->isEnabled());
        QTest::keyClick(f.Find("trbGreen"), Qt::Key_Up);
        QTest::keyClick(f.Find("trbGreen"), Qt::Key_Up);
        QTRY_VERIFY(f.backend.WriteAttempts(board) >= 3);  // tried again by itself
        QCOMPARE(bar->text(), kNotResponding);
        f.backend.SetWriteResult(board, -2);  // the board takes reports again; no more input
        QTRY_COMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QVERIFY(f.WritesDone());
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
        QTRY_COMPARE(f.backend.OpenHandles(), 0);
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
        // The advice is the system's: the udev rule on Linux, an administrator on Windows.
        f.backend.SetNoPermissionAdvice({"ask the system's own question", "ask it in full"});
        f.Start();
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board found, but no permission to open "
                                             "it \u2014 ask the system's own question"));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0xC8, 0x78, 0x00));

        f.backend.SetOpenError(board, 0);
        f.DevicesChanged();
        QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0x00, 0x80, 0x00));
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
        QCOMPARE(Hex(f.backend.Writes(board)[0]), WindowFixture::kDefaultReport);
        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);
        QVERIFY(f.WritesDone());
        QCOMPARE(Hex(f.backend.Writes(board).back()), QByteArray("00 00 ff ff ff ff 01 00 00 00"));
        f.backend.PushInput(board, {0, 0});
        QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
    }

    void otherOpenFailuresSayWhy_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ENOENT") << ENOENT << "No such file or directory";
        QTest::newRow("EBUSY") << EBUSY << "Device or resource busy";
        QTest::newRow("EIO") << EIO << "Input/output error";
    }
    void otherOpenFailuresSayWhy() {
        QFETCH(int, error);
        QFETCH(QString, reason);
        WindowFixture f;
        f.PlugBoard({.open_error = error});
        f.Start();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QCOMPARE(bar->text(),
                 QStringLiteral(" RGB Demo Board found, but it cannot be opened (%1)").arg(reason));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), kAmber);
    }

    void accessRegainedSendsTheReportWhateverTheError_data() {
        QTest::addColumn<int>("error");
        QTest::newRow("EACCES") << EACCES;
        QTest::newRow("ENOENT") << ENOENT;
        QTest::newRow("EBUSY") << EBUSY;
        QTest::newRow("EIO") << EIO;
    }
    void accessRegainedSendsTheReportWhateverTheError() {
        QFETCH(int, error);
        WindowFixture f;
        const std::string board = f.PlugBoard({.open_error = error});
        f.Start();
        f.Find<QCheckBox>("chbAuto")->click();  // changes now write nothing by themselves
        QTest::keyClick(f.Find("trbBlue"), Qt::Key_End);
        f.backend.SetOpenError(board, 0);
        f.DevicesChanged();
        const auto writes = f.backend.Writes(board);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Hex(writes[0]), QByteArray("00 00 ff ff ff ff 00 00 ff 00"));
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void theFirstBoardThatOpensIsClaimed() {
        WindowFixture f;
        const std::string refused = f.PlugBoard({.open_error = EACCES});
        const std::string working = f.PlugBoard();
        f.Start();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(f.window->ClaimedDevice()->AccessState(), board::Access::ReadWrite);
        QCOMPARE(f.backend.WriteCount(working), std::size_t{1});
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));

        // The refused board becoming openable does not displace the working claim.
        board::HidDevice* claimed = f.window->ClaimedDevice();
        f.backend.SetOpenError(refused, 0);
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), claimed);
        QCOMPARE(f.backend.WriteCount(refused), std::size_t{0});
        QCOMPARE(f.backend.WriteCount(working), std::size_t{1});
    }

    void aChosenBoardOnlyIsClaimed() {
        // One window per board in a lab: --device or --serial picks it, the others are left.
        WindowFixture f;
        f.PlugBoard();
        const std::string chosen = f.PlugBoard();
        f.PlugBoard();
        f.window = std::make_unique<TfrmMain>(f.shared_backend, f.watcher);
        f.window->ClaimOnly({.device = chosen, .serial = {}});
        f.window->show();
        QTRY_VERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(f.window->ClaimedDevice()->Path(), chosen);
        QCOMPARE(f.WrittenTo(chosen).size(), std::size_t{1});
        QCOMPARE(f.backend.TotalWrites(), std::size_t{1});

        f.backend.Unplug(chosen);
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QCOMPARE(f.backend.TotalWrites(), std::size_t{1});
        f.backend.PlugAt(chosen, WindowFixture::kVendor, WindowFixture::kProduct);
        f.DevicesChanged();
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        QCOMPARE(f.window->ClaimedDevice()->Path(), chosen);
        QCOMPARE(f.backend.TotalWrites(), std::size_t{2});
    }

    void aClaimThatCannotBeOpenedGivesWayToABoardThatOpens() {
        WindowFixture f;
        f.PlugBoard({.open_error = EACCES});
        f.Start();
        QVERIFY(f.Text("lblHIDstatus").startsWith(kNoPermission));
        const std::string working = f.PlugBoard();
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice()->AccessState(), board::Access::ReadWrite);
        QCOMPARE(f.backend.WriteCount(working), std::size_t{1});
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void aWriteThatOpensTheBoardShowsDetected() {
        WindowFixture f;
        const std::string board = f.PlugBoard({.open_error = EACCES});
        f.Start();
        QVERIFY(f.Text("lblHIDstatus").startsWith(kNoPermission));
        f.backend.SetOpenError(board, 0);  // fixed before any notification says so
        QTest::keyClick(f.Find("trbRed"), Qt::Key_Up);
        QVERIFY(f.WritesDone());
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
        f.DevicesChanged();  // access is not "regained" again: nothing more is written
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});
    }

    void aStalledBoardHoldsUpNeitherTheWindowNorTheTruth() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        f.backend.HoldWrites(board);  // the board stops taking reports
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QElapsedTimer held;
        held.start();
        for (int n = 0; n < 10; ++n) {
            QTest::mouseClick(f.window->LedBox(n), Qt::LeftButton);
            QVERIFY(!f.window->LedBox(n)->isChecked());
            if (n == 0) {  // the first click's write is the one that sits in the board
                QVERIFY(WaitUntil([&] { return f.backend.WritesHeld(board) == 1; }));
            }
        }
        // Every click was handled while that write sat in the board.
        QCOMPARE(f.backend.WritesHeld(board), 1);
        QCOMPARE(Hex(f.window->Report()), QByteArray("00 00 00 fc ff ff 00 00 00 00"));
        const bool within_a_second = held.elapsed() < 900;
        if (within_a_second) {  // a slow machine may take longer over the clicks
            QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), kNotResponding, 3000);
        QVERIFY(held.elapsed() >= 1000);
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), kAmber);
        QVERIFY(f.window->LedBox(0)->isEnabled());
        QVERIFY(f.Find("btnSend")->isEnabled());

        f.backend.ReleaseWrites(board);
        QTRY_COMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QVERIFY(f.WritesDone());
        const auto writes = f.backend.Writes(board);
        QCOMPARE(Hex(writes.back()), Hex(f.window->Report()));
        // The default, the first click's report, held; then only the newest of the nine after.
        QCOMPARE(writes.size(), std::size_t{3});
        QCOMPARE(Hex(writes[1]), QByteArray("00 00 fe ff ff ff 00 00 00 00"));
    }

    void aClaimWhoseOpenTheSystemHoldsBackEndsOnTheWindowsState() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.backend.HoldOpens();  // as while another program's write waits in the kernel
        fakes::OpenHoldGuard guard(f.backend);  // fails the test rather than hang it
        QElapsedTimer took;
        took.start();
        f.Start(false);
        QTRY_COMPARE(f.Text("lblHIDstatus"), kNotResponding);
        const qint64 shown_ms = took.elapsed();
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), kAmber);
        QVERIFY(f.window->ClaimedDevice() != nullptr);
        // The window goes on answering while the open is held; its changes are kept.
        QTest::mouseClick(f.window->LedBox(3), Qt::LeftButton);
        QTest::keyClick(f.Find("trbGreen"), Qt::Key_End);
        QCOMPARE(f.backend.OpensHeld(), 1);
        QVERIFY(f.backend.AllWrites().empty());
        guard.Disarm();
        QVERIFY2(shown_ms < 4000, qPrintable(QString("the window waited %1 ms").arg(shown_ms)));

        f.backend.ReleaseOpens();
        QTRY_COMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QVERIFY(f.WritesDone());
        const auto writes = f.backend.Writes(board);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Hex(writes[0]), QByteArray("00 00 f7 ff ff ff 00 ff 00 00"));
        QCOMPARE(Hex(writes[0]), Hex(f.window->Report()));
        f.backend.PushInput(board, {0, 0});
        QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
    }

    void unplugAndReplugOfAStalledBoard() {
        WindowFixture f;
        const std::string board = f.PlugBoard();
        f.Start();
        f.backend.HoldWrites(board);
        QTest::mouseClick(f.window->LedBox(1), Qt::LeftButton);
        QTest::mouseClick(f.window->LedBox(2), Qt::LeftButton);  // waits behind the held write
        f.backend.Unplug(board);
        f.DevicesChanged();
        QCOMPARE(f.window->ClaimedDevice(), nullptr);
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board not Detected"));
        QVERIFY(!f.window->LedBox(0)->isEnabled());
        QTRY_COMPARE(f.backend.OpenHandles(), 0);
        QCOMPARE(f.backend.WriteCount(board), std::size_t{1});  // the default only

        const std::string again = f.backend.PlugAt(board, 0x1FC9, 0x0003);
        f.DevicesChanged();
        const auto writes = f.backend.Writes(again);
        QCOMPARE(writes.size(), std::size_t{2});
        QCOMPARE(Hex(writes.back()), QByteArray("00 00 f9 ff ff ff 00 00 00 00"));
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral(" RGB Demo Board Detected"));
    }

    void closingWithAWriteHeldDoesNotWaitAndLeavesNothing() {
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        const ProcessResources before = ProcessResources::Settled();
        {
            WindowFixture f;
            const std::string board = f.PlugBoard();
            f.Start();
            f.backend.HoldWrites(board);
            QTest::mouseClick(f.window->LedBox(1), Qt::LeftButton);
            QVERIFY(WaitUntil([&] { return f.backend.WritesHeld(board) == 1; }));
            QTest::mouseClick(f.window->LedBox(2), Qt::LeftButton);
            f.window.reset();
            QCOMPARE(f.backend.WritesHeld(board), 1);  // closed while the write sat in the board
            f.backend.ReleaseWrites(board);
            QTRY_COMPARE(f.backend.OpenHandles(), 0);
            QCOMPARE(f.backend.WriteCount(board), std::size_t{2});
        }
        QVERIFY(WaitUntil(
            [&] { return ProcessResources::Settled().owned_threads == before.owned_threads; }));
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
            QTRY_COMPARE(f.backend.OpenHandles(), 0);
            f.backend.PlugAt(board, 0x1FC9, 0x0003);
            f.DevicesChanged();
            QVERIFY(f.window->ClaimedDevice() != nullptr);
        }
        f.window.reset();
        QTRY_COMPARE(f.backend.OpenHandles(), 0);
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
