// SPDX-License-Identifier: MIT
// A USB board halted for longer than the kernel's write timeout (usbhid gives a write up after
// 5 s): clicks during the halt, and after it the board ends on the window's state, the status
// green; and the window closed while a write is blocked in the kernel, in a process of its own:
// the window goes at once and the process ends no later than the kernel lets that write go.
// Pass/fail limits are generous, for a loaded machine; the latencies are printed beside a bare
// program's in the same run.
//   E2E_HALT_SECONDS  length of the window's halt (default 25)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "outcome_wait.h"
#include "spin_until.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr int kTimeout = kOutcomeWaitMs;
const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");
constexpr const char* kCloseChild = "--close-while-blocked";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long long Ns(Clock::time_point t) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}
Clock::time_point FromNs(const QString& ns) {
    return Clock::time_point(std::chrono::nanoseconds(ns.toLongLong()));
}

/// Keeps the event loop running until @p ms have passed on @p since: the halt's length is the
/// scenario itself.
void RunUntil(const QElapsedTimer& since, qint64 ms) {
    while (since.elapsed() < ms) QTest::qWait(int(std::min<qint64>(100, ms - since.elapsed())));
}

/// Clicks LED boxes one after another, @p first on, each once the window has had time to hand
/// its report over, until a write has waited long enough for the status to say so (a halted
/// board takes a few reports into its queue first). Returns the next box, or -1.
int ClickUntilNotResponding(const SystemWindow& w, int first) {
    for (int n = first; n < 32; ++n) {
        if (w.Status() == kNotResponding) return n;
        w.ClickLed(n);
        QTest::qWait(200);
    }
    return -1;
}

bool BoardDoes(VirtualBoardProcess& board, const QByteArray& command, const QByteArray& answer) {
    const qsizetype from = board.Lines().size();
    board.Command(command);
    return board.WaitForLine(answer, from) >= 0;
}

/// The 10-byte report with @p red as its red level, and its hex as the board prints it.
std::vector<unsigned char> RedReport(int red) {
    return {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<unsigned char>(red), 0, 0, 0};
}
QByteArray Hex(const std::vector<unsigned char>& report) {
    return QByteArray(reinterpret_cast<const char*>(report.data()), qsizetype(report.size()))
        .toHex(' ');
}

/// A bare program's writes, on a thread of their own: each report written again until it goes
/// through, at once after a timeout (so that one write always waits in the kernel), 50 ms later
/// after any other failure.
class RetryingWriter {
public:
    RetryingWriter(int fd, int first_red, int last_red)
        : thread_([this, fd, first_red, last_red] {
              for (int red = first_red; red <= last_red; ++red) {
                  const auto report = RedReport(red);
                  while (!stop_ && ::write(fd, report.data(), report.size()) != 10) {
                      if (errno != ETIMEDOUT) std::this_thread::sleep_for(milliseconds(50));
                  }
              }
          }) {}
    ~RetryingWriter() {
        stop_ = true;
        thread_.join();
    }
    RetryingWriter(const RetryingWriter&) = delete;
    RetryingWriter& operator=(const RetryingWriter&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// The child process of closingWhileAWriteIsBlocked, on a board already halted: claims it,
/// clicks until a write waits in the kernel, closes the window and ends as the program does.
/// Prints "closed hidden_ms=H destroyed_ms=D at=NS" once the window is gone and "released at=NS"
/// once the backend is (NS: steady clock, in ns).
int CloseWhileBlocked() {
    auto w = std::make_unique<SystemWindow>();
    w->Start();
    if (!SpinUntil([&] { return w->Status() == kDetected; }, kTimeout)) return 3;
    if (ClickUntilNotResponding(*w, 0) < 0) return 4;
    const Clock::time_point closing = Clock::now();
    w->window->close();
    const Clock::time_point hidden = Clock::now();
    const bool visible = w->window->isVisible();
    w->Close();
    const Clock::time_point destroyed = Clock::now();
    std::printf("closed hidden_ms=%.1f destroyed_ms=%.1f at=%lld\n", Ms(hidden - closing),
                Ms(destroyed - closing), Ns(destroyed));
    std::fflush(stdout);
    w.reset();  // the watcher and the backend, as main() ends
    std::printf("released at=%lld\n", Ns(Clock::now()));
    std::fflush(stdout);
    return visible ? 5 : 0;
}

}  // namespace

class StuckBoard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void longHaltEndsOnTheWindowsState();
    void closingWhileAWriteIsBlocked();

private:
    VirtualBoardProcess& NewBoard();

    std::unique_ptr<SystemWindow> w;
    std::unique_ptr<VirtualBoardProcess> board;
};

void StuckBoard::initTestCase() {
    if (!VirtualBoardProcess::Usb()) QSKIP("a uhid board never makes a write wait");
}

void StuckBoard::cleanup() {
    w.reset();
    if (board) board->Quit();
    board.reset();
}

VirtualBoardProcess& StuckBoard::NewBoard() {
    board = std::make_unique<VirtualBoardProcess>();
    if (!board->Start()) qFatal("virtual board did not start: %s", board->Errors().data());
    return *board;
}

void StuckBoard::longHaltEndsOnTheWindowsState() {
    const int halt_s = qEnvironmentVariableIsSet("E2E_HALT_SECONDS")
                           ? qEnvironmentVariableIntValue("E2E_HALT_SECONDS")
                           : 25;
    QVERIFY2(halt_s * 1000 > kKernelWriteTimeoutMs + 2000,
             "the halt must outlast the write timeout");
    NewBoard();
    w = std::make_unique<SystemWindow>();
    QVERIFY(WaitForDevices(*w->backend, 0x1FC9, 0x0003, 1));
    // An unrelated device beside it, on uhid.
    QProcess unrelated;
    unrelated.start(VirtualBoardProcess::Program(), {"--script", "--pid", "0004"});
    QVERIFY(WaitForDevices(*w->backend, 0x1FC9, 0x0004, 1));
    std::string node, unrelated_node;
    for (const board::HidDeviceInfo& info : w->backend->Enumerate()) {
        if (info.vendor_id == 0x1FC9)
            (info.product_id == 0x0003 ? node : unrelated_node) = info.path;
    }

    // The reference: a bare program's writes over a halt beyond one timeout, then resume.
    double reference_ms = -1;
    {
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        QVERIFY2(fd >= 0, node.c_str());
        QVERIFY(BoardDoes(*board, "stall", "stalled"));
        QElapsedTimer halt;
        halt.start();
        {
            RetryingWriter writer(fd, 1, 8);
            RunUntil(halt, kKernelWriteTimeoutMs + 1000);
            const Clock::time_point resumed = Clock::now();
            board->Command("resume");
            const QByteArray last = Hex(RedReport(8));
            const bool arrived = SpinUntil(
                [&] { return !board->Reports().isEmpty() && board->Reports().last() == last; },
                kTimeout);
            reference_ms = Ms(Clock::now() - resumed);
            QVERIFY2(arrived, "the bare program's last report never arrived");
        }
        ::close(fd);
    }

    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board->WaitForReports(9));
    QVERIFY(BoardDoes(*board, "stall", "stalled"));
    QElapsedTimer halt;
    halt.start();
    // Clicks as the halt begins: a few reports fit the board's queue, then a write waits.
    const int clicked = ClickUntilNotResponding(*w, 0);
    QVERIFY(clicked > 0);
    const qint64 amber_ms = halt.elapsed();
    // Another program opening and closing an unrelated node, then the board's, meanwhile:
    // noted, not judged (the kernel holds such calls back while a write waits).
    double times_ms[4] = {-1, -1, -1, -1};  // open, close of the unrelated node, of the board's
    std::thread other([&] {
        int i = 0;
        for (const std::string& path : {unrelated_node, node}) {
            const Clock::time_point start = Clock::now();
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const Clock::time_point opened = Clock::now();
            if (fd >= 0) ::close(fd);
            times_ms[i++] = Ms(opened - start);
            times_ms[i++] = Ms(Clock::now() - opened);
        }
    });
    // More clicks after the first write has timed out, while the state is owed.
    RunUntil(halt, kKernelWriteTimeoutMs + 2000);
    for (int n = clicked; n < clicked + 4; ++n) w->ClickLed(n);
    RunUntil(halt, halt_s * 1000);
    // Amber all along: the newest state has not been written.
    QCOMPARE(w->Status(), kNotResponding);
    QVERIFY(w->BoardControlsEnabled());

    const Clock::time_point resumed = Clock::now();
    board->Command("resume");
    // The goal is 1 s, and the figure says whether it was met; the limit is the kernel's write
    // timeout, which a window leaving the newest state for a timeout to resend would wait out.
    const bool agreed =
        SpinUntil([&] { return board->Reports().last() == w->ReportHex(); }, kKernelWriteTimeoutMs);
    const double agree_ms = Ms(Clock::now() - resumed);
    const bool green = SpinUntil([&] { return w->Status() == kDetected; }, kTimeout);
    const double green_ms = Ms(Clock::now() - resumed);
    other.join();
    QVERIFY2(agreed, qPrintable(QString("%1 s after resume the board has %2, the window %3")
                                    .arg(agree_ms / 1000, 0, 'f', 1)
                                    .arg(QString::fromLatin1(board->Reports().last()))
                                    .arg(QString::fromLatin1(w->ReportHex()))));
    unrelated.write("quit\n");
    QVERIFY(unrelated.waitForFinished(kTimeout));
    QVERIFY(green);
    QCOMPARE(board->Reports().last(), w->ReportHex());
    qInfo(
        "halt of %d s, %d clicks: not responding %lld ms after the first; resume -> board "
        "equals the window %.1f ms (goal 1000 ms: %s), green %.1f ms",
        halt_s, clicked + 4, static_cast<long long>(amber_ms), agree_ms,
        agree_ms <= 1000 ? "met" : "MISSED", green_ms);
    qInfo(
        "  a bare program retrying at once after each timeout, halt of %d ms: resume -> its "
        "last report %.1f ms; ratio window/bare %.2f",
        kKernelWriteTimeoutMs + 1000, reference_ms,
        reference_ms > 0 ? agree_ms / reference_ms : 0.0);
    qInfo(
        "  another program during the halt: open() and close() of an unrelated node %.1f and "
        "%.1f ms, of the board's node %.1f and %.1f ms",
        times_ms[0], times_ms[1], times_ms[2], times_ms[3]);
}

void StuckBoard::closingWhileAWriteIsBlocked() {
    NewBoard();
    QVERIFY(BoardDoes(*board, "stall", "stalled"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kCloseChild});
    QVERIFY(child.waitForStarted(kTimeout));
    QVERIFY(child.waitForFinished(kKernelWriteTimeoutMs + 30000));
    const Clock::time_point ended = Clock::now();
    const QString out = QString::fromLatin1(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(QString("exit code %1").arg(child.exitCode())));
    const QRegularExpressionMatch closed =
        QRegularExpression(
            "closed hidden_ms=([\\d.]+) destroyed_ms=([\\d.]+) at=(\\d+)\\n"
            "released at=(\\d+)\\n")
            .match(out);
    QVERIFY2(closed.hasMatch(), qPrintable(out));

    const double hidden_ms = closed.captured(1).toDouble();
    const double destroyed_ms = closed.captured(2).toDouble();
    const Clock::time_point closed_at = FromNs(closed.captured(3));
    const double released_ms = Ms(FromNs(closed.captured(4)) - closed_at);
    const double ended_ms = Ms(ended - closed_at);
    // The goal for the window is 100 ms, and none for what follows it but the kernel's; the
    // figures say whether it was met. The limits tell a wait for the kernel from a busy machine:
    // closing or releasing the backend must not wait for the write (half the write timeout), and
    // as the write waiting in the kernel began before the status turned amber, the kernel lets
    // it go within kKernelWriteTimeoutMs of the close; a program that waits for it itself and
    // writes again ends a second timeout later.
    constexpr double kHalfTimeout = kKernelWriteTimeoutMs / 2.0;
    QVERIFY2(destroyed_ms < kHalfTimeout,
             qPrintable(QString("closing took %1 ms").arg(destroyed_ms)));
    QVERIFY2(released_ms < kHalfTimeout,
             qPrintable(QString("the board backend went %1 ms after the window").arg(released_ms)));
    QVERIFY2(ended_ms < kKernelWriteTimeoutMs + kHalfTimeout,
             qPrintable(QString("the process ended %1 ms after its window").arg(ended_ms)));
    qInfo(
        "close while a write waits in the kernel: window hidden in %.1f ms, gone in %.1f ms "
        "(goal 100 ms: %s); backend gone %.1f ms after the window; the process ended %.0f ms "
        "after the window (the kernel's write timeout: %d ms)",
        hidden_ms, destroyed_ms, destroyed_ms <= 100 ? "met" : "MISSED", released_ms, ended_ms,
        kKernelWriteTimeoutMs);
    QVERIFY(BoardDoes(*board, "resume", "resumed"));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kCloseChild) == 0) return CloseWhileBlocked();
    // QtTest gives up on a test function after 5 minutes unless told otherwise.
    const int halt_s = qEnvironmentVariableIntValue("E2E_HALT_SECONDS");
    if (halt_s > 0 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((halt_s + 300) * 1000));
    }
    StuckBoard test;
    return QTest::qExec(&test, argc, argv);
}

#include "stuck_board_test.moc"
