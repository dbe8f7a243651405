// SPDX-License-Identifier: MIT
// A uhid board that reports its switch far faster than a person presses it, through the guest
// kernel, and the window's switch label ending on the board's last report all the same.
// hidraw keeps 63 unread input reports per open file and drops the newest beyond them, so a
// reader kept from the device for longer than 63 reports take loses the last word; then it
// asks the board for its current input report (GET_REPORT), which the virtual board answers
// with the last report it sent, as a board may. The scenarios:
// - bounces at the wire's rate (a full-speed board sends one report a millisecond at most),
//   the UI thread busy meanwhile: the label ends on the last report;
// - bounces and floods beyond it (15 and 10 kHz), and a reader held off the device over a
//   bounce so that the kernel drops reports for certain: the label ends on the board's state
//   through GET_REPORT; a board that refuses it is asked once, and its next report sets the
//   label right;
// - rgb-led-ctl watch --json over a 1 kHz flood with its output unread for a second: every
//   report in order, save those lost where the board was asked for its state, and the last.
// Each scenario keeps the UI thread busy over the part that matters, as a long repaint or a
// slow reader of watch's output would. Latencies and how often the board was asked are
// printed apart from the pass/fail conditions.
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
#include "tests/fakes/held_reader_backend.h"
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

/// The board's answers to GET_REPORT from line @p from on: the number in each answer (bytes
/// 2-4, after the report ID and the switch byte), or -1 for a refusal.
QList<int> GetReportAnswers(const VirtualBoardProcess& board, qsizetype from = 0) {
    QList<int> answers;
    for (qsizetype i = from; i < board.Lines().size(); ++i) {
        const QByteArray& text = board.Lines()[i].text;
        if (text == "get-report refused") {
            answers << -1;
        } else if (text.startsWith("get-report answered ")) {
            const QByteArray bytes = QByteArray::fromHex(text.mid(20).replace(' ', ""));
            answers << (bytes.size() >= 5
                            ? (bytes[2] & 0xFF) | (bytes[3] & 0xFF) << 8 | (bytes[4] & 0xFF) << 16
                            : -2);
        }
    }
    return answers;
}

/// The number of the flood's report in a line of watch --json (bytes 2-4), or -1 for a line
/// that is no report of the board's.
int ReportNumber(const QJsonObject& object) {
    if (object.value("event").toString() != "report") return -1;
    const QByteArray bytes = QByteArray::fromHex(object.value("bytes").toString().toLatin1());
    if (bytes.size() < 5) return -1;
    return (bytes[2] & 0xFF) | (bytes[3] & 0xFF) << 8 | (bytes[4] & 0xFF) << 16;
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
    void heldReaderEndsOnTheBoardsState_data();
    void heldReaderEndsOnTheBoardsState();
    void watchJsonPrintsEveryReport();

private:
    /// Starts a board and the window, claimed, with the label showing "SW5 Not Pressed".
    void StartClaimed();
    /// Sends @p changes changes over @p span_ms, the UI thread busy meanwhile, and returns
    /// the board's line at their end.
    std::optional<RunEnd> BounceWithUiThreadBusy(int changes, int span_ms);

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

std::optional<RunEnd> InputFloods::BounceWithUiThreadBusy(int changes, int span_ms) {
    const qsizetype from = board->Lines().size();
    board->Command("bounce " + QByteArray::number(changes) + ' ' + QByteArray::number(span_ms));
    // The UI thread busy over the bounce, as over a long repaint.
    std::optional<RunEnd> end;
    if (!HoldUiThread(*board, [&] { return (end = WaitForRunEnd(*board, from, 0)); })) {
        return std::nullopt;
    }
    return end;
}

void InputFloods::bounceEndsOnItsLastChange_data() {
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("span_ms");
    QTest::addColumn<bool>("last_pressed");
    // At the wire's rate the kernel's queue holds 63 ms of reports: a reader loses none unless
    // it is kept from the device that long, and then the board is asked.
    QTest::newRow("wire rate: 301 changes in 301 ms, ending pressed") << 301 << 301 << true;
    QTest::newRow("wire rate: 300 changes in 300 ms, ending released") << 300 << 300 << false;
    // Beyond it, at 15 kHz, the queue holds 4 ms: the board's answer is what tells the truth.
    QTest::newRow("301 changes in 20 ms, ending pressed") << 301 << 20 << true;
    QTest::newRow("300 changes in 20 ms, ending released") << 300 << 20 << false;
}

void InputFloods::bounceEndsOnItsLastChange() {
    QFETCH(int, changes);
    QFETCH(int, span_ms);
    QFETCH(bool, last_pressed);
    StartClaimed();
    // A reader that ends on the wrong report of the bounce shows either state by chance:
    // three bounces make a lucky pass unlikely.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(Switch(*board, !last_pressed));
        QVERIFY(LabelSettlesOn(*w, !last_pressed));
        const qsizetype from = board->Lines().size();
        const std::optional<RunEnd> end = BounceWithUiThreadBusy(changes, span_ms);
        QVERIFY(end);
        const Clock::time_point free = Clock::now();
        QCOMPARE(end->sent, changes);
        QCOMPARE(end->last_pressed, last_pressed);
        const std::optional<Clock::time_point> shown = LabelSettlesOn(*w, last_pressed);
        QVERIFY2(shown, qPrintable(QString("round %1: the label settles on %2 after the bounce")
                                       .arg(round)
                                       .arg(w->Text("lblButtonStatus"))));
        qInfo(
            "bounce of %d changes sent in %d ms, the UI thread busy meanwhile: the last one "
            "shown %s after the UI thread was free; the board was asked for its report %d "
            "times",
            end->sent, end->ms, qPrintable(Verdict(Ms(*shown - free))),
            int(GetReportAnswers(*board, from).size()));
    }
}

void InputFloods::heldReaderEndsOnTheBoardsState_data() {
    QTest::addColumn<bool>("answers");
    QTest::newRow("the board answers GET_REPORT") << true;
    QTest::newRow("the board refuses GET_REPORT") << false;
}

void InputFloods::heldReaderEndsOnTheBoardsState() {
    QFETCH(bool, answers);
    // The window's reader behind a gate that the test closes over a bounce: the kernel keeps
    // the bounce's first 63 reports and drops the rest, its last among them.
    const auto held = std::make_shared<fakes::HeldReaderBackend>(std::move(w->backend));
    w->backend = held;
    board->Command(answers ? "get-report answer" : "get-report refuse");
    StartClaimed();
    constexpr int kChanges = 300;  // ending released; the 63rd kept says pressed
    for (int round = 0; round < 2; ++round) {
        held->HoldReads();
        // The reader takes this one and then waits at the gate.
        QVERIFY(Switch(*board, true));
        QVERIFY(LabelSettlesOn(*w, true));
        QTRY_COMPARE_WITH_TIMEOUT(held->ReadsHeld(), 1, kTimeout);
        const qsizetype from = board->Lines().size();
        const std::optional<RunEnd> end = BounceWithUiThreadBusy(kChanges, kChanges);
        QVERIFY(end);
        QCOMPARE(end->sent, kChanges);
        QVERIFY(!end->last_pressed);
        held->ReleaseReads();
        if (answers) {
            QVERIFY2(LabelSettlesOn(*w, false),
                     qPrintable(QString("round %1: the label settles on %2 after the bounce")
                                    .arg(round)
                                    .arg(w->Text("lblButtonStatus"))));
            const QList<int> asked = GetReportAnswers(*board, from);
            QVERIFY2(!asked.isEmpty() && asked.first() == kChanges - 1,
                     qPrintable(QString("round %1: the board was asked %2 times, first "
                                        "answering report %3")
                                    .arg(round)
                                    .arg(asked.size())
                                    .arg(asked.value(0, -1))));
        } else {
            // Asked in the first round, and then never again (looked at once the reader has
            // read what came after the second); what the last report kept says meanwhile.
            QTRY_COMPARE_WITH_TIMEOUT(GetReportAnswers(*board), QList<int>{-1}, kTimeout);
            QVERIFY(LabelSettlesOn(*w, true));
        }
    }
    if (!answers) {
        QVERIFY(Switch(*board, false));
        QVERIFY(LabelSettlesOn(*w, false));
        QCOMPARE(GetReportAnswers(*board), QList<int>{-1});  // asked once, refused
    }
}

void InputFloods::watchJsonPrintsEveryReport() {
    // At the wire's rate, as a full-speed board sends. Its reader may still be kept from the
    // device for longer than the kernel's queue holds, on a loaded machine: the reports lost
    // then come before the board was asked for its state, and the last is printed all the same.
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
    const auto printed_last = [&out] {
        for (const QByteArray& line : out.split('\n')) {
            if (ReportNumber(QJsonDocument::fromJson(line).object()) == kCount - 1) return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT((out += watch.readAllStandardOutput(), printed_last()), kTimeout);
    ::kill(pid_t(watch.processId()), SIGINT);
    QVERIFY(watch.waitForFinished(kTimeout));
    out += watch.readAllStandardOutput();
    QCOMPARE(watch.exitCode(), 0);

    // Every report once, in the order sent: its number is in bytes 2-4, after the report ID
    // and the switch byte, and the switch field says what the switch byte says. A report
    // missing is excused only by an answer of the board's to GET_REPORT, one per gap, at or
    // after the report that follows the gap; the answer itself may repeat the report before.
    QList<int> answers = GetReportAnswers(*board, from);
    const int asked = int(answers.size());
    answers.removeAll(-1);
    int previous = -1;
    int printed = 0;
    int lost = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value("event").toString() != "report") continue;
        const QByteArray bytes = QByteArray::fromHex(object.value("bytes").toString().toLatin1());
        QVERIFY2(bytes.size() == 9, line.constData());
        const int number = ReportNumber(object);
        QCOMPARE(object.value("pressed").toBool(), bytes[1] == 0);
        ++printed;
        if (number == previous + 1) {
            previous = number;
            continue;
        }
        const auto excuse = std::find_if(answers.begin(), answers.end(),
                                         [&](int answer) { return answer >= number; });
        QVERIFY2(number > previous ? excuse != answers.end() : number == previous && asked > 0,
                 qPrintable(QString("report %1 after %2, the board asked %3 times: %4")
                                .arg(number)
                                .arg(previous)
                                .arg(asked)
                                .arg(QString::fromLatin1(line))));
        if (number > previous) {
            lost += number - previous - 1;
            answers.erase(answers.begin(), excuse + 1);
        }
        previous = number;
    }
    QCOMPARE(previous, kCount - 1);
    qInfo(
        "1 kHz flood, watch's output unread over the first second: %d reports sent in %d ms, "
        "watch --json printed %d, %d lost; the board was asked for its report %d times",
        end->sent, end->ms, printed, lost, asked);
}

QTEST_MAIN(InputFloods)
#include "input_floods_test.moc"
