// SPDX-License-Identifier: MIT
// A uhid board that reports its switch far faster than a person presses it, through the guest
// kernel: a 10 kHz flood and then one final report, bounces of hundreds of changes in 20 ms,
// both ending with the window's switch label on the board's last report; and
// rgb-led-ctl watch --json printing every report of a 1 kHz flood. The kernel keeps at most
// 64 input reports per open hidraw file and drops the newest beyond that, so a reader that
// waits for its UI thread loses the last word whenever that thread is busy for longer than 64
// reports take: each scenario keeps the UI thread busy over the part that matters, as a long
// repaint or a slow reader of watch's output would. Latencies are printed apart from the
// pass/fail limits.
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>

#include "system_window.h"
#include "virtual_board_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeout = 10000;
const QString kPressed = QStringLiteral("SW5 Pressed");
const QString kNotPressed = QStringLiteral("SW5 Not Pressed");
constexpr double kFrameMs = 1000.0 / 60;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// The virtual board's line at the end of a flood or bounce: "flooded N in MS ms, last pressed".
struct RunEnd {
    int sent = -1;
    int ms = -1;
    bool last_pressed = false;
    Clock::time_point received;
};

/// Waits for the line that ends a flood or bounce, at @p from or later.
std::optional<RunEnd> WaitForRunEnd(VirtualBoardProcess& board, qsizetype from, int timeout_ms) {
    static const QRegularExpression end(
        "^(flooded|bounced) (\\d+) in (\\d+) ms, last (pressed|released)$");
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        for (qsizetype i = from; i < board.Lines().size(); ++i) {
            const auto match = end.match(QString::fromLatin1(board.Lines()[i].text));
            if (match.hasMatch()) {
                return RunEnd{match.captured(2).toInt(), match.captured(3).toInt(),
                              match.captured(4) == "pressed", board.Lines()[i].received};
            }
        }
        if (deadline.hasExpired()) return std::nullopt;
        QTest::qWait(5);
    }
}

/// Spins the event loop until the switch label has shown @p pressed, unchanged, for
/// kSettledMs: a reader that is still handing over older reports would change it again.
/// Returns when the label took that state for the last time, or nothing after @p timeout_ms.
/// Tight, so that the moment is caught to the millisecond.
constexpr int kSettledMs = 300;
std::optional<Clock::time_point> LabelSettlesOn(const SystemWindow& w, bool pressed,
                                                int timeout_ms = kTimeout) {
    const QString wanted = pressed ? kPressed : kNotPressed;
    QDeadlineTimer deadline(timeout_ms);
    QString shown = w.Text("lblButtonStatus");
    Clock::time_point since = Clock::now();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const Clock::time_point now = Clock::now();
        if (w.Text("lblButtonStatus") != shown) {
            shown = w.Text("lblButtonStatus");
            since = now;
        } else if (shown == wanted && now - since >= std::chrono::milliseconds(kSettledMs)) {
            return since;
        }
        if (deadline.hasExpired()) return std::nullopt;
    }
}

/// Keeps this (the UI) thread busy, dispatching no events, until @p done() holds or
/// @p timeout_ms has passed; the board's output is read meanwhile.
template <typename Done>
bool HoldUiThread(VirtualBoardProcess& board, Done done, int timeout_ms = 60000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        board.Process().waitForReadyRead(20);
    }
    return true;
}

/// Index of the line @p text at @p from or later, or -1.
qsizetype LineAt(const VirtualBoardProcess& board, const QByteArray& text, qsizetype from) {
    for (qsizetype i = from; i < board.Lines().size(); ++i) {
        if (board.Lines()[i].text == text) return i;
    }
    return -1;
}

/// Sends press or release and waits for the board's answer; returns when it came.
std::optional<Clock::time_point> Switch(VirtualBoardProcess& board, bool pressed) {
    const qsizetype from = board.Lines().size();
    board.Command(pressed ? "press" : "release");
    const qsizetype at = board.WaitForLine(pressed ? "pressed" : "released", from);
    if (at < 0) return std::nullopt;
    return board.Lines()[at].received;
}

QString Verdict(double ms) {
    return QString("%1 ms (goal one frame, %2 ms: %3)")
        .arg(ms, 0, 'f', 1)
        .arg(kFrameMs, 0, 'f', 1)
        .arg(ms <= kFrameMs ? "met" : "missed");
}

}  // namespace

class InputFloods : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void floodThenFinalReport();
    void bounceEndsOnItsLastChange_data();
    void bounceEndsOnItsLastChange();
    void watchJsonPrintsEveryReport();

private:
    /// Starts a board and the window, claimed, with the label showing "SW5 Not Pressed".
    void StartClaimed();

    std::unique_ptr<VirtualBoardProcess> board;
    std::unique_ptr<SystemWindow> w;
};

void InputFloods::initTestCase() {
    if (VirtualBoardProcess::Usb()) QSKIP("floods at these rates need a uhid board");
}

void InputFloods::init() {
    board = std::make_unique<VirtualBoardProcess>();
    QVERIFY2(board->Start(), board->Errors().constData());
    w = std::make_unique<SystemWindow>();
    QVERIFY(WaitForDevices(*w->backend, 0x1FC9, 0x0003, 1));
}

void InputFloods::cleanup() {
    w.reset();
    if (board) board->Quit();
    board.reset();
}

void InputFloods::StartClaimed() {
    w->Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
    QVERIFY(board->WaitForReports(1));
    QVERIFY(Switch(*board, false));
    QVERIFY(LabelSettlesOn(*w, false));
}

void InputFloods::floodThenFinalReport() {
    StartClaimed();
    // A second of 10 kHz with the window running, the label changing with the reports, then
    // the other state than the flood's last.
    qsizetype from = board->Lines().size();
    board->Command("flood 10000 10000");
    const std::optional<RunEnd> churn = WaitForRunEnd(*board, from, 60000);
    QVERIFY(churn);
    QCOMPARE(churn->sent, 10000);
    const std::optional<Clock::time_point> churn_final_sent = Switch(*board, !churn->last_pressed);
    QVERIFY(churn_final_sent);
    const std::optional<Clock::time_point> churn_final = LabelSettlesOn(*w, !churn->last_pressed);
    QVERIFY2(churn_final, qPrintable("the label settles on " + w->Text("lblButtonStatus") +
                                     " after the flood and its final report"));
    QVERIFY(Switch(*board, false));
    QVERIFY(LabelSettlesOn(*w, false));

    // Then a second of "not pressed" at 10 kHz and a press once it has ended, the UI thread
    // busy all along: only a reader that drains the kernel's buffer by itself, without
    // waiting for the UI thread, still has the press.
    from = board->Lines().size();
    board->Command("flood 10000 10000 released");
    std::optional<RunEnd> end;
    qsizetype final_at = -1;
    QVERIFY(HoldUiThread(*board, [&] {
        if (!end && (end = WaitForRunEnd(*board, from, 0))) board->Command("press");
        if (end) final_at = LineAt(*board, "pressed", from);
        return final_at >= 0;
    }));
    const Clock::time_point free = Clock::now();
    QCOMPARE(end->sent, 10000);
    const std::optional<Clock::time_point> shown = LabelSettlesOn(*w, true);
    QVERIFY2(shown, qPrintable("the label settles on " + w->Text("lblButtonStatus") +
                               " after the final press"));
    qInfo(
        "10 kHz flood with the window running: %d reports in %d ms, then the other state: "
        "shown %s after the board sent it",
        churn->sent, churn->ms, qPrintable(Verdict(Ms(*churn_final - *churn_final_sent))));
    qInfo(
        "10 kHz flood of one state with the UI thread busy: %d reports in %d ms, then a press: "
        "shown %s after the UI thread was free",
        end->sent, end->ms, qPrintable(Verdict(Ms(*shown - free))));
}

void InputFloods::bounceEndsOnItsLastChange_data() {
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("last_pressed");
    QTest::newRow("301 changes in 20 ms, ending pressed") << 301 << true;
    QTest::newRow("300 changes in 20 ms, ending released") << 300 << false;
}

void InputFloods::bounceEndsOnItsLastChange() {
#ifdef E2E_SANITIZED
    // Past 64 unread reports the kernel drops the newest; a reader built with sanitizers, under
    // emulation on a loaded machine, does not always keep up with 15,000 reports a second.
    QSKIP("a bounce at 15 kHz outruns a reader built with sanitizers under emulation");
#endif
    QFETCH(int, changes);
    QFETCH(bool, last_pressed);
    StartClaimed();
    // A reader that ends on the wrong report of the bounce shows either state by chance:
    // three bounces make a lucky pass unlikely.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(Switch(*board, !last_pressed));
        QVERIFY(LabelSettlesOn(*w, !last_pressed));
        const qsizetype from = board->Lines().size();
        board->Command("bounce " + QByteArray::number(changes) + " 20");
        // The UI thread busy over the bounce, as over a long repaint.
        std::optional<RunEnd> end;
        QVERIFY(HoldUiThread(*board, [&] { return (end = WaitForRunEnd(*board, from, 0)); }));
        const Clock::time_point free = Clock::now();
        QCOMPARE(end->sent, changes);
        QCOMPARE(end->last_pressed, last_pressed);
        const std::optional<Clock::time_point> shown = LabelSettlesOn(*w, last_pressed);
        QVERIFY2(shown, qPrintable(QString("round %1: the label settles on %2 after the bounce")
                                       .arg(round)
                                       .arg(w->Text("lblButtonStatus"))));
        qInfo(
            "bounce of %d changes sent in %d ms, the UI thread busy meanwhile: the last one "
            "shown %s after the UI thread was free",
            end->sent, end->ms, qPrintable(Verdict(Ms(*shown - free))));
    }
}

void InputFloods::watchJsonPrintsEveryReport() {
    constexpr int kCount = 3000;  // 3 s at 1 kHz
    QProcess watch;
    watch.start(QStringLiteral(E2E_CTL), {"watch", "--json"});
    QVERIFY(watch.waitForStarted(kTimeout));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput()).contains("\"attached\""),
                             kTimeout);

    const qsizetype from = board->Lines().size();
    board->Command("flood 1000 " + QByteArray::number(kCount));
    // Over the first second nobody reads watch's output, as when it goes to a slow program:
    // the pipe fills and watch waits to print; its reader must not wait.
    const QDeadlineTimer unread(1000);
    QVERIFY(HoldUiThread(*board, [&] { return unread.hasExpired(); }));
    const std::optional<RunEnd> end = WaitForRunEnd(*board, from, 60000);
    QVERIFY(end);
    QCOMPARE(end->sent, kCount);
    auto reports = [&out] { return out.count("\"event\":\"report\""); };
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput(), reports() >= kCount), kTimeout);
    ::kill(pid_t(watch.processId()), SIGINT);
    QVERIFY(watch.waitForFinished(kTimeout));
    out += watch.readAllStandardOutput();
    QCOMPARE(watch.exitCode(), 0);

    // Every report once, in the order sent: its number is in bytes 2-4, after the report ID
    // and the switch byte, and the switch field says what the switch byte says.
    int next = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value("event").toString() != "report") continue;
        const QByteArray bytes = QByteArray::fromHex(object.value("bytes").toString().toLatin1());
        QVERIFY2(bytes.size() == 9, line.constData());
        const int number = (bytes[2] & 0xFF) | (bytes[3] & 0xFF) << 8 | (bytes[4] & 0xFF) << 16;
        QVERIFY2(number == next, qPrintable(QString("report %1 where %2 was due: %3")
                                                .arg(number)
                                                .arg(next)
                                                .arg(QString::fromLatin1(line))));
        QCOMPARE(object.value("pressed").toBool(), bytes[1] == 0);
        ++next;
    }
    QCOMPARE(next, kCount);
    qInfo(
        "1 kHz flood, watch's output unread over the first second: %d reports sent in %d ms, "
        "watch --json printed %d",
        end->sent, end->ms, next);
}

QTEST_MAIN(InputFloods)
#include "input_floods_test.moc"
