// SPDX-License-Identifier: MIT
// The real window, hidapi backend and udev watcher inside a guest kernel, against virtual
// boards made by rgb-led-virtual-board: what the board receives and what the window shows.
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "outcome_wait.h"
#include "spin_until.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {
constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;
constexpr int kTimeout = kOutcomeWaitMs;
const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");

/// Clicks LEDs of @p w on a stalled board, one at a time, until a write waits in the kernel and
/// the window says so. How many writes the transport takes before one waits differs (the
/// gadget's queue, USB/IP's), and a click during a write replaces the one waiting for it.
bool ClickUntilAWriteWaits(SystemWindow& w) {
    for (int n = 0; n < 64; ++n) {
        w.ClickLed(n % 32);
        if (QTest::qWaitFor([&] { return w.Status() == kNotResponding; }, 250)) return true;
    }
    return QTest::qWaitFor([&] { return w.Status() == kNotResponding; }, kTimeout);
}

/// Sends @p command to @p board and waits for its answer line.
bool BoardDoes(VirtualBoardProcess& board, const QByteArray& command, const QByteArray& answer) {
    const qsizetype from = board.Lines().size();
    board.Command(command);
    return board.WaitForLine(answer, from) >= 0;
}
}  // namespace

class WindowScenarios : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startWithBoardPresent();
    void startWithoutBoardThenPlug();
    void unplugAndReplugKeepsState();
    void twoBoardsFirstClaimedSecondTakesOver();
    void nonMatchingDeviceNeverClaimed_data();
    void nonMatchingDeviceNeverClaimed();
    void switchPressAndReleaseInOrder();
    void sliderBurstEndsOnFinalPosition();
    void stalledBoardNeitherFreezesTheWindowNorHidesIt();
    void stalledBoardUnpluggedAndPluggedBack();
    void closingWhileAWriteIsBlocked();
    void ordinaryUserReachesBoardThroughUdevRule();

private:
    /// A virtual board, plugged and usable (listed and openable) before this returns, unless
    /// @p args holds --unplugged.
    VirtualBoardProcess& NewBoard(const QStringList& args = {}, int expected_usable = 1);

    std::unique_ptr<SystemWindow> w;
    std::vector<std::unique_ptr<VirtualBoardProcess>> boards;
};

VirtualBoardProcess& WindowScenarios::NewBoard(const QStringList& args, int expected_usable) {
    auto board = std::make_unique<VirtualBoardProcess>();
    if (!board->Start(args)) qFatal("virtual board did not start: %s", board->Errors().data());
    if (!args.contains("--unplugged") && !args.contains("--vid") && !args.contains("--pid") &&
        !WaitForDevices(*w->backend, kVendor, kProduct, expected_usable)) {
        qFatal("virtual board did not become usable");
    }
    boards.push_back(std::move(board));
    return *boards.back();
}

void WindowScenarios::init() {
    w = std::make_unique<SystemWindow>();
}

void WindowScenarios::cleanup() {
    w.reset();
    for (auto& board : boards) board->Quit();
    boards.clear();
}

void WindowScenarios::startWithBoardPresent() {
    VirtualBoardProcess& board = NewBoard();
    w->Start();

    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(w->BoardControlsEnabled());
    QVERIFY(board.WaitForReports(1));
    QCOMPARE(board.Reports(), QList<QByteArray>{kDefaultReport});

    // The next report comes only with the first input, so the default one was the only one.
    w->ClickLed(0);
    QVERIFY(board.WaitForReports(2));
    QCOMPARE(board.Reports(), (QList<QByteArray>{kDefaultReport, "00 00 fe ff ff ff 00 00 00 00"}));
}

void WindowScenarios::startWithoutBoardThenPlug() {
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    QVERIFY(w->BoardControlsDisabled());
    QVERIFY(w->Find("chbAuto")->isEnabled());

    VirtualBoardProcess& board = NewBoard({"--unplugged"});
    board.Command("plug");
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(w->BoardControlsEnabled());
    QVERIFY(board.WaitForReports(1));
    QCOMPARE(board.Reports(), QList<QByteArray>{kDefaultReport});
}

void WindowScenarios::unplugAndReplugKeepsState() {
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));
    w->ClickLed(9);
    w->StepSlider("trbGreen", 3);
    const QByteArray changed = "00 00 ff fd ff ff 00 03 00 00";
    QCOMPARE(w->ReportHex(), changed);
    // Back-to-back changes: those made while a write was in progress collapse into the newest.
    QTRY_VERIFY_WITH_TIMEOUT(board.Reports().last() == changed, kTimeout);
    QVERIFY(board.Reports().size() <= 5);
    board.Command("press");
    QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Pressed"), kTimeout);

    board.Command("unplug");
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    QCOMPARE(w->window->ClaimedDevice(), nullptr);
    QVERIFY(w->BoardControlsDisabled());
    QCOMPARE(w->Text("lblButtonStatus"), QString("SW5 Pressed"));

    // While detached only auto-send can change; the claim still sends the report.
    QTest::mouseClick(w->Find<QCheckBox>("chbAuto"), Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!w->Find<QCheckBox>("chbAuto")->isChecked());

    const qsizetype before = board.Reports().size();
    board.Command("plug");
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board.WaitForReports(before + 1));
    QCOMPARE(board.Reports().mid(before), QList<QByteArray>{changed});

    // Auto-send off: a change writes nothing, Send writes the whole report once.
    w->StepSlider("trbGreen", 1);
    QTest::mouseClick(w->Find<QAbstractButton>("btnSend"), Qt::LeftButton);
    QVERIFY(board.WaitForReports(before + 2));
    QCOMPARE(board.Reports().mid(before + 1), QList<QByteArray>{"00 00 ff fd ff ff 00 04 00 00"});
}

void WindowScenarios::twoBoardsFirstClaimedSecondTakesOver() {
    VirtualBoardProcess& first = NewBoard({"--name", "first board"}, 1);
    VirtualBoardProcess& second = NewBoard({"--name", "second board"}, 2);
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(first.WaitForReports(1));
    w->ClickLed(31);
    const QByteArray changed = "00 00 ff ff ff 7f 00 00 00 00";
    QVERIFY(first.WaitForReports(2));
    QCOMPARE(first.Reports(), (QList<QByteArray>{kDefaultReport, changed}));

    // A third board coming while one is claimed changes nothing.
    VirtualBoardProcess& third = NewBoard({"--name", "third board"}, 3);
    first.Command("unplug");
    QVERIFY(second.WaitForReports(1));
    QCOMPARE(second.Reports(), QList<QByteArray>{changed});
    QCOMPARE(w->Status(), kDetected);
    QVERIFY(w->BoardControlsEnabled());
    QCOMPARE(first.Reports().size(), 2);
    QVERIFY(third.Reports().isEmpty());
}

void WindowScenarios::nonMatchingDeviceNeverClaimed_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::newRow("1FC9:0004") << QStringList{"--pid", "0004"} << 0x1FC9 << 0x0004;
    QTest::newRow("1234:0003") << QStringList{"--vid", "1234"} << 0x1234 << 0x0003;
}

void WindowScenarios::nonMatchingDeviceNeverClaimed() {
    QFETCH(QStringList, args);
    QFETCH(int, vendor);
    QFETCH(int, product);
    VirtualBoardProcess& other = NewBoard(args);
    QVERIFY(WaitForDevices(*w->backend, std::uint16_t(vendor), std::uint16_t(product), 1, false));
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);

    // A matching board plugged afterwards is claimed: the walk has looked at both.
    VirtualBoardProcess& board = NewBoard();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board.WaitForReports(1));
    other.Command("unplug");
    QVERIFY(other.WaitForLine("unplugged") >= 0);
    w->ClickLed(0);
    QVERIFY(board.WaitForReports(2));
    QVERIFY(other.Reports().isEmpty());
}

void WindowScenarios::switchPressAndReleaseInOrder() {
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));
    QCOMPARE(w->Text("lblButtonStatus"), QString("Button Not Pressed"));

    for (int round = 0; round < 2; ++round) {
        board.Command("press");
        QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Pressed"), kTimeout);
        board.Command("release");
        QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Not Pressed"), kTimeout);
    }
    // A burst: handled one at a time in order of arrival, so the last one stays.
    for (const char* command : {"press", "release", "press", "release", "press"}) {
        board.Command(command);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Pressed"), kTimeout);
    QCOMPARE(board.Reports(), QList<QByteArray>{kDefaultReport});
}

void WindowScenarios::sliderBurstEndsOnFinalPosition() {
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));

    // Steps the board keeps up with, each written before the next: every one arrives, in order.
    for (int step = 1; step <= 40; ++step) {
        w->StepSlider("trbRed", 1);
        QVERIFY2(board.WaitForReports(1 + step),
                 qPrintable(QString("the board received %1 reports, %2 were due")
                                .arg(board.Reports().size())
                                .arg(1 + step)));
    }
    QCOMPARE(board.Reports().last(), QByteArray("00 00 ff ff ff ff 28 00 00 00"));

    // Bursts of back-to-back steps: steps made while a write is in progress collapse into the
    // newest, so each burst ends on its final position, with at most one report per step, in
    // order. Each burst is shorter than uhid's queue of 32 output reports (the kernel drops
    // reports silently beyond it).
    constexpr int kBurst = 24;
    const qsizetype before = board.Reports().size();
    for (int steps : {80, -57}) {
        for (int done = 0; done < std::abs(steps); done += kBurst) {
            const int n = std::min(kBurst, std::abs(steps) - done);
            w->StepSlider("trbRed", steps > 0 ? n : -n);
            QTRY_VERIFY_WITH_TIMEOUT(board.Reports().last() == w->ReportHex(), kTimeout);
        }
    }
    const QByteArray top = "00 00 ff ff ff ff 78 00 00 00";
    const QByteArray final_report = "00 00 ff ff ff ff 3f 00 00 00";
    QCOMPARE(w->Find<QSlider>("trbRed")->value(), 63);
    QCOMPARE(w->Text("lblR"), QString("0x3F"));
    QCOMPARE(w->ReportHex(), final_report);
    const QList<QByteArray> burst = board.Reports().mid(before);
    QVERIFY(burst.size() <= 80 + 57);
    const qsizetype top_at = burst.indexOf(top);
    QVERIFY(top_at >= 0);
    for (qsizetype i = 1; i < burst.size(); ++i) {  // red rises to the top, then falls
        const int red = QByteArray::fromHex(burst[i].split(' ')[6]).at(0) & 0xFF;
        const int previous = QByteArray::fromHex(burst[i - 1].split(' ')[6]).at(0) & 0xFF;
        QVERIFY2(i <= top_at ? red > previous : red < previous, burst[i].constData());
    }
}

void WindowScenarios::stalledBoardNeitherFreezesTheWindowNorHidesIt() {
    if (!VirtualBoardProcess::Usb()) QSKIP("a uhid board never makes a write wait");
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));
    QVERIFY(BoardDoes(board, "stall", "stalled"));

    // Ten clicks: the window's writes soon wait in the kernel, the window does not.
    QElapsedTimer clicks;
    clicks.start();
    qint64 longest = 0;
    for (int n = 0; n < 10; ++n) {
        QElapsedTimer one;
        one.start();
        w->ClickLed(n);
        longest = std::max(longest, one.elapsed());
    }
    const qint64 all = clicks.elapsed();
    for (int n = 0; n < 10; ++n) QVERIFY(!w->window->LedBox(n)->isChecked());
    // No click waits for the kernel's write timeout: half of it tells such a wait from a busy
    // machine. The figures, printed, are the measure.
    QVERIFY2(longest < kKernelWriteTimeoutMs / 2,
             qPrintable(QString("a click took %1 ms (ten %2 ms)").arg(longest).arg(all)));
    // The ten clicks' reports collapse into as few writes as the board took meanwhile; a
    // transport that buffers more than those (USB/IP) needs more clicks before one waits.
    QVERIFY(SpinUntil([&] { return w->Status() == kNotResponding; }, 2000) ||
            ClickUntilAWriteWaits(*w));
    const qint64 amber = clicks.elapsed();
    QVERIFY(w->BoardControlsEnabled());

    QElapsedTimer resumed;
    resumed.start();
    board.Command("resume");
    QVERIFY(
        SpinUntil([&] { return board.Reports().last() == w->ReportHex(); }, kKernelWriteTimeoutMs));
    const qint64 agreed = resumed.elapsed();
    QVERIFY(SpinUntil([&] { return w->Status() == kDetected; }, kTimeout));
    const qint64 green = resumed.elapsed();
    QVERIFY(board.WaitForLine("resumed") >= 0);
    qInfo(
        "stalled board: ten clicks %lld ms (longest %lld ms), not responding %lld ms after the "
        "first (after 1000 ms of a waiting write); after resume board and window agree in "
        "%lld ms, green in %lld ms",
        static_cast<long long>(all), static_cast<long long>(longest), static_cast<long long>(amber),
        static_cast<long long>(agreed), static_cast<long long>(green));
}

void WindowScenarios::stalledBoardUnpluggedAndPluggedBack() {
    if (!VirtualBoardProcess::Usb()) QSKIP("a uhid board never makes a write wait");
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));
    QVERIFY(BoardDoes(board, "stall", "stalled"));
    QVERIFY(ClickUntilAWriteWaits(*w));

    QElapsedTimer unplugged;
    unplugged.start();
    QVERIFY(BoardDoes(board, "unplug", "unplugged"));
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    QVERIFY(w->BoardControlsDisabled());
    const qint64 red = unplugged.elapsed();

    QVERIFY(BoardDoes(board, "resume", "resumed"));  // a board plugged in again starts afresh
    const qsizetype before = board.Reports().size();
    QVERIFY(BoardDoes(board, "plug", "plugged"));
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board.WaitForReports(before + 1));
    QTest::qWait(300);  // nothing else follows: the report that waited went with the unplug
    QCOMPARE(board.Reports().mid(before), QList<QByteArray>{w->ReportHex()});
    qInfo("stalled board: red %lld ms after the unplug", static_cast<long long>(red));
}

void WindowScenarios::closingWhileAWriteIsBlocked() {
    if (!VirtualBoardProcess::Usb()) QSKIP("a uhid board never makes a write wait");
    VirtualBoardProcess& board = NewBoard();
    w->Start();
    QVERIFY(board.WaitForReports(1));
    QVERIFY(BoardDoes(board, "stall", "stalled"));
    QVERIFY(ClickUntilAWriteWaits(*w));  // a write waits in the kernel
    QElapsedTimer closing;
    closing.start();
    w->Close();
    const qint64 closed = closing.elapsed();
    QVERIFY2(closed < kKernelWriteTimeoutMs / 2,
             qPrintable(QString("closing took %1 ms").arg(closed)));
    qInfo("stalled board: window closed in %lld ms", static_cast<long long>(closed));
    QVERIFY(BoardDoes(board, "resume", "resumed"));
}

void WindowScenarios::ordinaryUserReachesBoardThroughUdevRule() {
    if (geteuid() == 0) QSKIP("needs an ordinary user (run with udevd and the board's rule)");
    VirtualBoardProcess& board = NewBoard();
    VirtualBoardProcess& other = NewBoard({"--pid", "0004"});
    QVERIFY(WaitForDevices(*w->backend, kVendor, 0x0004, 1, false));
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board.WaitForReports(1));
    QCOMPARE(board.Reports(), QList<QByteArray>{kDefaultReport});

    // The access comes from the board's rule: a device it does not match stays closed to us.
    for (const board::HidDeviceInfo& info : w->backend->Enumerate()) {
        if (info.product_id == 0x0004) QCOMPARE(w->backend->Open(info.path).error, EACCES);
        // A USB board is reached as the hardware is: a USB device in the node's parent chain.
        if (info.vendor_id == kVendor) {
            QCOMPARE(UsbDeviceOf(info.path),
                     VirtualBoardProcess::Usb()
                         ? QString("1fc9:%1").arg(info.product_id, 4, 16, QChar('0'))
                         : QString());
        }
    }
    QVERIFY(other.Reports().isEmpty());
}

QTEST_MAIN(WindowScenarios)
#include "window_scenarios_test.moc"
