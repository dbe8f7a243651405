// SPDX-License-Identifier: MIT
// The window and rgb-led-ctl on a board reached over USB/IP (usbip-link.sh, E2E_USBIP=host or
// vudc), when the link goes: detach and attach, the board's side replugged, a TCP reset and a
// silently dead link. The TCP bounds (usbip-link.sh tcp-bounds) are set before the first attach,
// so that a dead link costs seconds, not the kernel's default quarter of an hour.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "outcome_wait.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {
constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;
constexpr int kTimeout = kOutcomeWaitMs;
// The status turns amber 1 s into a waiting write; the limit is for a loaded machine, well before
// the kernel gives the write up.
constexpr int kAmberWithinMs = kKernelWriteTimeoutMs / 2;
const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");

bool VudcMode() {
    return qEnvironmentVariable("E2E_USBIP") == QLatin1String("vudc");
}

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

/// usbip-link.sh with @p args, to its end.
Run Link(const QStringList& args, int timeout_ms = 30000) {
    QProcess process;
    process.start("sh", QStringList{QStringLiteral(E2E_USBIP_LINK)} + args);
    Run run;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().trimmed();
    run.err = process.readAllStandardError().trimmed();
    return run;
}

/// rgb-led-ctl with @p args, started in the background.
std::unique_ptr<QProcess> StartCtl(const QStringList& args) {
    auto ctl = std::make_unique<QProcess>();
    ctl->start(QStringLiteral(E2E_RGB_LED_CTL), args);
    ctl->waitForStarted(10000);
    return ctl;
}

/// The events of rgb-led-ctl watch's lines, without time stamps and bytes: "attached;SW5 pressed;".
QByteArray WatchEvents(const QByteArray& output) {
    QByteArray events;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        const QByteArray event = line.mid(space + 1);
        const qsizetype bytes = event.indexOf(" 00");
        events += (bytes < 0 ? event : event.left(bytes)) + ';';
    }
    return events;
}

/// Bytes that the user's side of the link (the connection to port 3240) has queued to send
/// and not had acknowledged.
qint64 UserSideSendQueue() {
    QFile tcp("/proc/net/tcp");
    if (!tcp.open(QIODevice::ReadOnly)) return -1;
    qint64 queued = 0;
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[2].endsWith(":0CA8")) {
            queued += fields[4].split(':')[0].toLongLong(nullptr, 16);
        }
    }
    return queued;
}

/// Whether a thread of process @p pid sits in a write(2) system call.
bool InWrite(qint64 pid) {
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile syscall(tasks.filePath(task + "/syscall"));
        if (syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("1 ")) return true;
    }
    return false;
}

/// Waits (event loop running) until @p process ends; false after @p timeout_ms.
bool Finished(QProcess& process, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

/// The longest gap between ticks of a 20 ms timer on the UI thread, while it runs.
class UiThreadGaps {
public:
    UiThreadGaps() {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longest_ended_ = now;
            }
            last_ = now;
        });
        timer_.start(20);
    }
    qint64 Longest() const { return longest_; }
    /// When the longest gap ended, and now, in ms since this object was made.
    qint64 LongestEnded() const { return longest_ended_; }
    qint64 Now() const { return clock_.elapsed(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longest_ended_ = 0;
};
}  // namespace

class UsbipFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detachIsRedAndAttachSendsTheStateOnce();
    void ctlWaitsForALinkThatComesBack();
    void boardSideReplugIsExportedAgain();
    void tcpResetFailsTheWriteWithTheSystemsReasonThenRed();
    void silentlyDeadLinkIsAmberThenRedAndRecovers();
    void shortDeadLinkEndsOnTheWindowsState();
    void idleDeadLinkIsRedByKeepalive();
    void windowStartingWhileAWriteWaitsOnADeadLink();

private:
    /// A virtual board, exported by the board's side, and its bus ID there.
    VirtualBoardProcess& NewBoard();
    /// Attaches the board on the user's side and waits until its node is usable.
    void Attach();
    /// On the board's side, makes the board exportable again after a teardown that only the
    /// user's side saw (usbip-host: unbind and bind; vudc: unplug and plug), then attaches it.
    void ReconnectAfterTeardown();

    std::unique_ptr<SystemWindow> w;
    std::unique_ptr<VirtualBoardProcess> board;
    QString busid;
};

void UsbipFaults::initTestCase() {
    const Run bounds = Link({"tcp-bounds"});
    QVERIFY2(bounds.status == 0, bounds.err.constData());
}

void UsbipFaults::init() {
    w = std::make_unique<SystemWindow>();
}

void UsbipFaults::cleanup() {
    Link({"fault", "clear"});
    Link({"tcp-bounds"});
    w.reset();
    Link({"detach"});
    if (board) board->Quit();
    board.reset();
    QVERIFY(WaitForDevices(*SystemWindow().backend, kVendor, kProduct, 0, false));
}

VirtualBoardProcess& UsbipFaults::NewBoard() {
    board = std::make_unique<VirtualBoardProcess>();
    if (!board->Start()) qFatal("virtual board did not start: %s", board->Errors().data());
    if (VudcMode()) {
        busid = "usbip-vudc.0";
    } else {
        // The bus ID by the board's serial, and exported by the board's side rule.
        QDeadlineTimer deadline(kTimeout);
        while ((busid = QString::fromLatin1(Link({"busid", "0001"}).out)).isEmpty()) {
            if (deadline.hasExpired()) qFatal("no bus ID for serial 0001");
            QTest::qWait(50);
        }
        while (Link({"status", busid}).out != "1") {
            if (deadline.hasExpired())
                qFatal("the board's side did not export %s", qPrintable(busid));
            QTest::qWait(50);
        }
    }
    return *board;
}

void UsbipFaults::Attach() {
    const Run attached = Link({"attach", busid});
    if (attached.status != 0) qFatal("attach %s: %s", qPrintable(busid), attached.err.data());
    if (!WaitForDevices(*w->backend, kVendor, kProduct, 1)) qFatal("no usable node after attach");
    // The only node is the imported one: the board's side keeps none.
    for (const board::HidDeviceInfo& info : w->backend->Enumerate()) {
        if (info.vendor_id == kVendor && !UsbDeviceDirOf(info.path).contains("/vhci_hcd.")) {
            qFatal("%s is not an imported node", info.path.c_str());
        }
    }
}

void UsbipFaults::ReconnectAfterTeardown() {
    if (VudcMode()) {
        // usbip-vudc lets go of the old connection when its gadget is unplugged.
        const qsizetype from = board->Lines().size();
        board->Command("unplug");
        board->Command("plug");
        if (board->WaitForLine("plugged", from) < 0) qFatal("the board did not plug again");
    } else {
        qInfo("board's side after the user's side tore down: usbip_status %s (2: still exported)",
              Link({"status", busid}).out.constData());
        const Run rebound = Link({"rebind", busid});
        if (rebound.status != 0) qFatal("rebind: %s", rebound.err.data());
    }
    QDeadlineTimer deadline(kTimeout);
    while (Link({"attach", busid}).status != 0) {
        if (deadline.hasExpired()) qFatal("the board could not be attached again");
        QTest::qWait(200);
    }
    if (!WaitForDevices(*w->backend, kVendor, kProduct, 1)) qFatal("no usable node after attach");
}

void UsbipFaults::detachIsRedAndAttachSendsTheStateOnce() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    auto watch = StartCtl({"watch"});
    QByteArray watched;
    QTRY_VERIFY_WITH_TIMEOUT((watched += watch->readAllStandardOutput()).contains("attached"),
                             kTimeout);
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(1));
    w->ClickLed(4);
    const QByteArray changed = "00 00 ef ff ff ff 00 00 00 00";
    QVERIFY(b.WaitForReports(2));
    QCOMPARE(b.Reports().last(), changed);
    b.Command("press");
    QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Pressed"), kTimeout);

    QElapsedTimer detached;
    detached.start();
    QCOMPARE(Link({"detach"}).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    const qint64 red = detached.elapsed();
    QVERIFY(w->BoardControlsDisabled());

    const qsizetype before = b.Reports().size();
    QElapsedTimer attached;
    attached.start();
    QVERIFY(Link({"attach", busid}).status == 0);
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(before + 1));
    const qint64 first_report = attached.elapsed();
    QTest::qWait(300);  // and nothing after it
    QCOMPARE(b.Reports().mid(before), QList<QByteArray>{changed});
    QVERIFY(w->BoardControlsEnabled());
    b.Command("release");
    QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), QString("SW5 Not Pressed"), kTimeout);

    // rgb-led-ctl watch beside the window saw the same: the press, the detach, the attach and
    // the release.
    QTRY_VERIFY_WITH_TIMEOUT((watched += watch->readAllStandardOutput()).contains("not pressed"),
                             kTimeout);
    watch->terminate();
    QVERIFY(Finished(*watch, kTimeout));
    QCOMPARE(WatchEvents(watched),
             QByteArray("attached;SW5 pressed;detached;attached;SW5 not pressed;"));
    qInfo("%s: detach -> red %lld ms; attach -> first report %lld ms", VudcMode() ? "vudc" : "host",
          static_cast<long long>(red), static_cast<long long>(first_report));
}

void UsbipFaults::ctlWaitsForALinkThatComesBack() {
    VirtualBoardProcess& b = NewBoard();
    auto ctl = StartCtl({"--wait", "30", "set", "--red", "7"});
    QTest::qWait(500);  // it is waiting, with nothing attached
    QCOMPARE(ctl->state(), QProcess::Running);
    QVERIFY(Link({"attach", busid}).status == 0);
    QVERIFY(Finished(*ctl, 20000));
    QCOMPARE(ctl->exitCode(), 0);
    QVERIFY(b.WaitForReports(1));
    QCOMPARE(b.Reports(), QList<QByteArray>{"00 00 ff ff ff ff 07 00 00 ff"});

    // Gone and back again: --wait finds the board that returns.
    QCOMPARE(Link({"detach"}).status, 0);
    QVERIFY(WaitForDevices(*w->backend, kVendor, kProduct, 0, false));
    ctl = StartCtl({"--wait", "30", "set", "--green", "9"});
    QTest::qWait(500);
    QCOMPARE(ctl->state(), QProcess::Running);
    QVERIFY(Link({"attach", busid}).status == 0);
    QVERIFY(Finished(*ctl, 20000));
    QVERIFY2(ctl->exitCode() == 0, ctl->readAllStandardError().constData());
    QVERIFY(b.WaitForReports(2));
    QCOMPARE(b.Reports().last(), QByteArray("00 00 ff ff ff ff 00 09 00 ff"));
}

void UsbipFaults::boardSideReplugIsExportedAgain() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    w->Start();
    QVERIFY(b.WaitForReports(1));
    w->StepSlider("trbBlue", 5);
    QTRY_VERIFY_WITH_TIMEOUT(b.Reports().last() == w->ReportHex(), kTimeout);

    QElapsedTimer unplugged;
    unplugged.start();
    b.Command("unplug");
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    const qint64 red = unplugged.elapsed();

    // Plugged in again: exported again with no hand on the board's side (its udev rule binds
    // it to usbip-host; vudc needs nothing), and the user's side attaches it again.
    const qsizetype before = b.Reports().size();
    b.Command("plug");
    QVERIFY(b.WaitForLine("plugged", 0) >= 0);
    QDeadlineTimer deadline(kTimeout);
    while (Link({"attach", busid}).status != 0) {
        QVERIFY2(!deadline.hasExpired(), "the replugged board was not exported again");
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(before + 1));
    QTest::qWait(300);
    QCOMPARE(b.Reports().mid(before), QList<QByteArray>{w->ReportHex()});
    qInfo("board's side unplugged -> red %lld ms", static_cast<long long>(red));
}

void UsbipFaults::tcpResetFailsTheWriteWithTheSystemsReasonThenRed() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(1));

    // The next packet from the user's side is answered with a reset.
    QCOMPARE(Link({"fault", "reset"}).status, 0);
    QElapsedTimer reset;
    reset.start();
    // --direct: this is rgb-led-ctl's own write on the link, not the window's.
    auto ctl =
        StartCtl({"raw", "--direct", "00", "01", "02", "03", "04", "05", "06", "07", "08", "09"});
    QVERIFY(Finished(*ctl, kTimeout));
    const qint64 failed = reset.elapsed();
    const QByteArray error = ctl->readAllStandardError();
    QCOMPARE(ctl->exitCode(), 5);
    QVERIFY2(error.contains(std::strerror(ESHUTDOWN)), error.constData());
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
    const qint64 red = reset.elapsed();
    QVERIFY(w->BoardControlsDisabled());

    QCOMPARE(Link({"fault", "clear"}).status, 0);
    const qsizetype before = b.Reports().size();
    ReconnectAfterTeardown();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(before + 1));
    QTRY_VERIFY_WITH_TIMEOUT(b.Reports().last() == w->ReportHex(), kTimeout);
    qInfo("TCP reset: rgb-led-ctl exit 5 after %lld ms (\"%s\"), red after %lld ms",
          static_cast<long long>(failed), error.trimmed().constData(), static_cast<long long>(red));
}

void UsbipFaults::silentlyDeadLinkIsAmberThenRedAndRecovers() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(1));
    // A uhid look-alike, unrelated to the link: while the link's write waits, opening its node
    // waits too (the kernel's lock, not ours), as does plugging in any HID device.
    QProcess uhid_board;
    uhid_board.start(VirtualBoardProcess::Program(), {"--script", "--pid", "0004"});
    QVERIFY(uhid_board.waitForStarted(kTimeout));
    QVERIFY(WaitForDevices(*w->backend, kVendor, 0x0004, 1, false));
    std::string other_node;
    for (const board::HidDeviceInfo& info : w->backend->Enumerate()) {
        if (info.product_id == 0x0004) other_node = info.path;
    }
    QVERIFY(!other_node.empty());
    QCOMPARE(Link({"fault", "drop"}).status, 0);
    UiThreadGaps gaps;  // from here on, the test itself holds the UI thread nowhere
    QElapsedTimer dead;
    dead.start();
    const qint64 dead_at = gaps.Now();
    w->ClickLed(0);  // its write now waits in the kernel for the TCP retries
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotResponding, kAmberWithinMs);
    const qint64 amber = dead.elapsed();

    // The window keeps answering: ten clicks, each shown at once, none waiting for the kernel
    // (which would take its write timeout).
    QElapsedTimer clicks;
    clicks.start();
    qint64 longest_click = 0;
    for (int n = 1; n <= 10; ++n) {
        QElapsedTimer one;
        one.start();
        w->ClickLed(n);
        longest_click = std::max(longest_click, one.elapsed());
        QVERIFY(!w->window->LedBox(n)->isChecked());
    }
    const qint64 ten_clicks = clicks.elapsed();
    QVERIFY2(
        longest_click < kKernelWriteTimeoutMs / 2,
        qPrintable(QString("a click took %1 ms (ten %2 ms)").arg(longest_click).arg(ten_clicks)));
    QCOMPARE(w->Status(), kNotResponding);

    std::atomic<qint64> open_ms{-1};
    std::thread opener([&] {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(other_node.c_str(), O_RDWR);
        open_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        if (fd >= 0) ::close(fd);
    });

    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, 20000 - int(dead.elapsed()));
    const qint64 red = dead.elapsed();
    QVERIFY(w->BoardControlsDisabled());
    opener.join();
    uhid_board.write("quit\n");
    uhid_board.waitForFinished(kTimeout);
    const qint64 longest_gap = gaps.Longest();
    const qint64 gap_ended = gaps.LongestEnded() - dead_at;

    QCOMPARE(Link({"fault", "clear"}).status, 0);
    ReconnectAfterTeardown();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(b.Reports().last() == w->ReportHex(), kTimeout);
    QCOMPARE(w->ReportHex(), QByteArray("00 00 00 f8 ff ff 00 00 00 00"));
    qInfo(
        "silently dead link: amber %lld ms, red %lld ms after the first write; ten clicks %lld ms; "
        "an unrelated hidraw open waited %lld ms; the UI thread's longest gap %lld ms, ending "
        "%lld ms after the first write",
        static_cast<long long>(amber), static_cast<long long>(red),
        static_cast<long long>(ten_clicks), static_cast<long long>(open_ms.load()),
        static_cast<long long>(longest_gap), static_cast<long long>(gap_ended));
}

void UsbipFaults::shortDeadLinkEndsOnTheWindowsState() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(1));

    // Dead for longer than usbhid's write timeout (5 s), and back in time for a retransmission:
    // the link survives, the report lands, and the write that carried it reports a timeout all
    // the same. With 5 retransmissions the link comes back only if the drop ends between 5.0
    // and 6.2 s; 8 give the test room on a loaded machine (the next one is at 12.6 s).
    QCOMPARE(Link({"tcp-bounds", "8"}).status, 0);
    QCOMPARE(Link({"fault", "drop"}).status, 0);
    QElapsedTimer dead;
    dead.start();
    w->ClickLed(0);
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotResponding, kAmberWithinMs);
    // usbhid gives up on the write after 5 s and asks for its URB back: that request joins the
    // user's side's send queue.
    const qint64 queued = UserSideSendQueue();
    QVERIFY(queued > 0);
    QTRY_VERIFY_WITH_TIMEOUT(UserSideSendQueue() > queued, 8000);
    QCOMPARE(Link({"fault", "clear"}).status, 0);
    const qint64 lifted = dead.elapsed();
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY2_WITH_TIMEOUT(
        b.Reports().last() == w->ReportHex(),
        qPrintable(QString("the board received %1; the window shows %2, %3")
                       .arg(QString(b.Reports().join(", ")), QString(w->ReportHex()), w->Status())),
        20000);
    // The write that carried the window's state reported a timeout, although the state landed:
    // it is tried again with the newest state, and only then is the status green.
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    qInfo(
        "short dead link: back %lld ms after the first write; board on the window's state and "
        "green %lld ms later",
        static_cast<long long>(lifted), static_cast<long long>(back.elapsed()));
}

void UsbipFaults::idleDeadLinkIsRedByKeepalive() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(b.WaitForReports(1));

    // Nothing is written: only keepalive (5 s idle, then 3 probes 2 s apart) finds it dead.
    QCOMPARE(Link({"fault", "drop"}).status, 0);
    QElapsedTimer dead;
    dead.start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, 20000);
    const qint64 red = dead.elapsed();
    QCOMPARE(b.Reports().size(), 1);
    QCOMPARE(Link({"fault", "clear"}).status, 0);
    ReconnectAfterTeardown();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(b.Reports().last() == w->ReportHex(), kTimeout);
    qInfo("idle dead link: red %lld ms after the drop", static_cast<long long>(red));
}

void UsbipFaults::windowStartingWhileAWriteWaitsOnADeadLink() {
    VirtualBoardProcess& b = NewBoard();
    Attach();
    QCOMPARE(Link({"fault", "drop"}).status, 0);
    auto writer =
        StartCtl({"raw", "--direct", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00"});
    // Its write sits in the kernel, its report unacknowledged on the dead link.
    QElapsedTimer waiting;
    waiting.start();
    QTRY_VERIFY_WITH_TIMEOUT(InWrite(writer->processId()), kTimeout);
    const qint64 in_write = waiting.restart();
    auto lister = StartCtl({"list"});

    // The window starts and claims the board: its UI thread must not wait for the node's open,
    // which the kernel holds back until the write is let go.
    UiThreadGaps gaps;
    w->Start();
    const qint64 started = waiting.elapsed();
    QVERIFY(Finished(*lister, 30000));
    const qint64 listed = waiting.elapsed();
    QVERIFY(Finished(*writer, 30000));
    const qint64 write_ended = waiting.elapsed();
    QCOMPARE(writer->exitCode(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, 20000);
    qInfo(
        "a write waiting on a dead link (rgb-led-ctl writing %lld ms after it started): it failed "
        "%lld ms later; rgb-led-ctl list took %lld ms; the window's start took %lld ms, its UI "
        "thread's longest gap %lld ms",
        static_cast<long long>(in_write), static_cast<long long>(write_ended),
        static_cast<long long>(listed), static_cast<long long>(started),
        static_cast<long long>(gaps.Longest()));
    QVERIFY(b.Reports().isEmpty());
    QVERIFY2(
        std::max(started, gaps.Longest()) < kKernelWriteTimeoutMs / 2,
        qPrintable(
            QString("the window's UI thread waited %1 ms").arg(std::max(started, gaps.Longest()))));
}

QTEST_MAIN(UsbipFaults)
#include "usbip_faults_test.moc"
