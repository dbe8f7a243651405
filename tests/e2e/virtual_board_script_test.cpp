// SPDX-License-Identifier: MIT
// The virtual board's script mode on the host, with /dev/null standing in for /dev/uhid (a
// character device that takes the board's uhid events and has none to give back): how command
// lines are read, which files it reads them from, and what it refuses to open or to repeat.
// On a pseudo-terminal instead, the uhid events it sends can be read back.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "uhid_capture.h"

namespace {

constexpr int kTimeout = 5000;

QString Tool() {
    return QStringLiteral(VIRTUAL_BOARD);
}

}  // namespace

class VirtualBoardScriptTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void commandLines_data();
    void commandLines();
    void timestampedLines();
    void inputRuns_data();
    void inputRuns();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
    void readOnlyCommandsFile();
    void commandsFifoOutlivesItsWriters();
    void refusedLinesAreNotRepeated();
    void uhidThatIsNotACharacterDevice_data();
    void uhidThatIsNotACharacterDevice();
    void commandsBecomeUhidEvents();
    void inputRunsBecomeNumberedReports();
    void getReportAnswersWithTheLastReport();

private:
    /// Runs the tool in script mode on the stand-in uhid with @p args and @p input on its
    /// standard input; returns false if it does not end by itself within kTimeout.
    bool Run(const QStringList& args, const QByteArray& input, QByteArray* out,
             QByteArray* err = nullptr);

    std::unique_ptr<QTemporaryDir> dir;
    const QString uhid = QStringLiteral("/dev/null");
};

void VirtualBoardScriptTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    ::chmod(dir->path().toLocal8Bit().constData(), 0755);  // for the ordinary user below
}

bool VirtualBoardScriptTest::Run(const QStringList& args, const QByteArray& input, QByteArray* out,
                                 QByteArray* err) {
    QProcess tool;
    tool.start(Tool(), QStringList{"--script", "--uhid", uhid} + args);
    tool.write(input);
    tool.closeWriteChannel();
    const bool ended = tool.waitForFinished(kTimeout);
    if (!ended) tool.kill();
    tool.waitForFinished();
    *out = tool.readAllStandardOutput();
    if (err != nullptr) *err = tool.readAllStandardError();
    return ended && tool.exitCode() == 0;
}

void VirtualBoardScriptTest::commandLines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("complaint");
    const QByteArray both = "plugged\npressed\nreleased\nunplugged\n";
    QTest::newRow("last line without newline")
        << QByteArray("press\nrelease") << both << QByteArray();
    QTest::newRow("white space around commands")
        << QByteArray(" \tpress\t \r\n\t\trelease  \v\n\n  \t\n") << both << QByteArray();
    QTest::newRow("overlong line refused, then the next")
        << QByteArray(1 << 20, 'x') + "\npress\nrelease\n"
        << both << QByteArray("line 1: a command line longer than 4096 bytes was refused\n");
    QTest::newRow("overlong line at the end")
        << QByteArray("press\nrelease\n") + QByteArray(5000, ' ') + "quit" << both
        << QByteArray("line 3: a command line longer than 4096 bytes was refused\n");
    QTest::newRow("line of 4096 bytes taken")
        << QByteArray("press\n") + QByteArray(4089, ' ') + "release\n"
        << both << QByteArray();
}

void VirtualBoardScriptTest::commandLines() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, complaint);
    QByteArray out, err;
    QVERIFY2(Run({}, input, &out, &err), err.constData());
    QCOMPARE(out, output);
    QCOMPARE(err, complaint.isEmpty() ? QByteArray() : "rgb-led-virtual-board: " + complaint);
}

void VirtualBoardScriptTest::timestampedLines() {
    // Each event's time on the machine's monotonic clock, so that another process can set the
    // board's moments against its own: within the run as this process saw it, in order.
    const auto now_ns = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };
    const qint64 before = now_ns();
    QByteArray out, err;
    QVERIFY2(Run({"--timestamps"}, "press\nrelease\n", &out, &err), err.constData());
    const qint64 after = now_ns();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    const QByteArrayList events = {"plugged", "pressed", "released", "unplugged"};
    qint64 previous = before;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        QVERIFY2(space > 0, lines[i].constData());
        bool number = false;
        const qint64 ns = lines[i].left(space).toLongLong(&number);
        QVERIFY2(number, lines[i].constData());
        QCOMPARE(lines[i].mid(space + 1), events[i]);
        QVERIFY2(ns >= previous && ns <= after, lines[i].constData());
        previous = ns;
    }
}

void VirtualBoardScriptTest::inputRuns_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("output");  // a pattern: the run's span in ms is its first capture
    // A run is paced, not sent at once: its last report goes (COUNT - 1) periods after its first.
    QTest::addColumn<int>("least_ms");
    QTest::addColumn<QByteArray>("complaint");
    QTest::newRow("flood, sent to its end after the end of input")
        << QByteArray("flood 1000 40\n")
        << "plugged\nflooded 40 in (\\d+) ms, last (pressed|released)\nunplugged\n"
        << 39 << QByteArray();
    QTest::newRow("bounce of an odd count ends pressed")
        << QByteArray("bounce 7 35\n")
        << "plugged\nbounced 7 in (\\d+) ms, last pressed\nunplugged\n"
        << 29 << QByteArray();
    QTest::newRow("bounce of an even count ends released, commands go on meanwhile")
        << QByteArray("bounce 6 30\npress\n")
        << "plugged\npressed\nbounced 6 in (\\d+) ms, last released\nunplugged\n"
        << 24 << QByteArray();
    for (const char* state : {"pressed", "released"}) {
        QTest::newRow(qPrintable(QString("flood, all %1").arg(state)))
            << "flood 1000 3 " + QByteArray(state) + '\n'
            << QString("plugged\nflooded 3 in (\\d+) ms, last %1\nunplugged\n").arg(state) << 2
            << QByteArray();
    }
    QTest::newRow("quit cuts a run short")
        << QByteArray("flood 10 100\nquit\n") << "plugged\nunplugged\n"
        << 0 << QByteArray();
    QTest::newRow("one run at a time")
        << QByteArray("bounce 2 50\nflood 10 1\n")
        << "plugged\nbounced 2 in (\\d+) ms, last released\nunplugged\n"
        << 24 << QByteArray("line 2: flood: a flood or bounce is still running\n");
    const QByteArray flood_usage =
        "flood takes a rate from 1 to 100000 a second, a count from 1 to 10000000 and random "
        "(the default), pressed or released\n";
    const QByteArray bounce_usage =
        "bounce takes a count from 1 to 1000000 and a span from 1 to 60000 milliseconds\n";
    for (const char* bad : {"flood", "flood 0 5", "flood 100001 5", "flood 10 0", "flood 10 5 6",
                            "flood x 5", "flood 10 5x", "flood -1 5", "flood 10 5 held"}) {
        QTest::newRow(bad) << QByteArray(bad) + '\n'
                           << "plugged\nunplugged\n"
                           << 0 << "line 1: " + flood_usage;
    }
    for (const char* bad :
         {"bounce 3", "bounce 0 20", "bounce 3 60001", "bounce 3 20 1", "bounce 3 20 pressed"}) {
        QTest::newRow(bad) << QByteArray(bad) + '\n'
                           << "plugged\nunplugged\n"
                           << 0 << "line 1: " + bounce_usage;
    }
}

void VirtualBoardScriptTest::inputRuns() {
    QFETCH(QByteArray, input);
    QFETCH(QString, output);
    QFETCH(int, least_ms);
    QFETCH(QByteArray, complaint);
    QByteArray out, err;
    QVERIFY2(Run({}, input, &out, &err), err.constData());
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::anchoredPattern(output))
            .match(QString::fromLatin1(out));
    QVERIFY2(match.hasMatch(), out.constData());
    if (least_ms > 0) QVERIFY2(match.captured(1).toInt() >= least_ms, out.constData());
    QCOMPARE(err, complaint.isEmpty() ? QByteArray() : "rgb-led-virtual-board: " + complaint);
}

void VirtualBoardScriptTest::closedStandardDescriptors_data() {
    QTest::addColumn<QString>("redirections");
    QTest::newRow("standard input") << "<&-";
    QTest::newRow("all three") << "<&- >&- 2>&-";
}

void VirtualBoardScriptTest::closedStandardDescriptors() {
    // A file opened on a closed descriptor 0 would be read for commands: here the quit
    // signals' descriptor, which never ends, instead of an input that has ended.
    QFETCH(QString, redirections);
    QProcess tool;
    tool.start("sh", {"-c", "exec \"$0\" --script --uhid \"$1\" " + redirections, Tool(), uhid});
    QVERIFY(tool.waitForFinished(kTimeout));
    QCOMPARE(tool.exitCode(), 0);
    if (!redirections.contains(">&-")) {
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("plugged\nunplugged\n"));
    }
}

void VirtualBoardScriptTest::readOnlyCommandsFile() {
    const QString script = dir->filePath("script");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("press\nquit\n");
    file.close();
    QCOMPARE(::chmod(script.toLocal8Bit().constData(), 0444), 0);
    // Root may open any file for writing: run as an ordinary user then.
    QStringList command{Tool(), "--uhid", uhid, "--commands", script};
    if (::geteuid() == 0) {
        command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command;
        command.prepend("setpriv");
    }
    QProcess tool;
    tool.start(command.takeFirst(), command);
    QVERIFY(tool.waitForFinished(kTimeout));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("plugged\npressed\nunplugged\n"));
}

void VirtualBoardScriptTest::commandsFifoOutlivesItsWriters() {
    const QString fifo = dir->filePath("commands");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess tool;
    tool.start(Tool(), {"--uhid", uhid, "--commands", fifo});
    QVERIFY(tool.waitForStarted());
    auto send = [&fifo](const QByteArray& command) {
        QFile writer(fifo);
        return writer.open(QIODevice::WriteOnly) && writer.write(command) == command.size();
    };
    QVERIFY(send("press\n"));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += tool.readAllStandardOutput()).contains("pressed"), kTimeout);
    // The writer has gone: no end of commands while the FIFO can get another.
    QVERIFY(!tool.waitForFinished(300));
    QVERIFY(send("quit\n"));
    QVERIFY(tool.waitForFinished(kTimeout));
    QCOMPARE(tool.exitCode(), 0);
}

void VirtualBoardScriptTest::refusedLinesAreNotRepeated() {
    // As a file given through sudo would be: its content must not come out in the complaints.
    const QString script = dir->filePath("secret");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "root:$y$j9T$secret:19000:0:99999:7:::\n\npress\nslow 0x-secret\nslow 70000\n"
        "stall-secret\nrelease\n");
    file.close();
    QProcess tool;
    tool.start(Tool(), {"--uhid", uhid, "--commands", script});
    QVERIFY(tool.waitForFinished(kTimeout));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("plugged\npressed\nreleased\nunplugged\n"));
    const QByteArray err = tool.readAllStandardError();
    QVERIFY2(!err.contains("secret") && !err.contains("root") && !err.contains("70000"),
             err.constData());
    for (const char* line : {"line 1: not a command", "line 4: slow takes a number",
                             "line 5: slow takes a number", "line 6: not a command"}) {
        QVERIFY2(err.contains(line), err.constData());
    }
}

void VirtualBoardScriptTest::uhidThatIsNotACharacterDevice_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("regular file") << "file";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("directory") << "directory";
    QTest::newRow("link to a regular file") << "link";
}

void VirtualBoardScriptTest::uhidThatIsNotACharacterDevice() {
    QFETCH(QString, kind);
    const QString file = dir->filePath("precious");
    {
        QFile precious(file);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("keep me\n");
    }
    QString path = file;
    if (kind == "fifo") {
        path = dir->filePath("fifo");
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    } else if (kind == "directory") {
        path = dir->path();
    } else if (kind == "link") {
        path = dir->filePath("link");
        QVERIFY(QFile::link(file, path));
    }
    struct stat before{};
    QCOMPARE(::stat(file.toLocal8Bit().constData(), &before), 0);
    QProcess tool;
    tool.start(Tool(), {"--script", "--uhid", path});
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished(kTimeout));
    QCOMPARE(tool.exitCode(), 1);
    QCOMPARE(tool.readAllStandardOutput(), QByteArray());  // no "plugged"
    const QByteArray err = tool.readAllStandardError();
    QVERIFY2(err.contains("is not a character device"), err.constData());
    QFile precious(file);
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me\n"));
    struct stat after{};
    QCOMPARE(::stat(file.toLocal8Bit().constData(), &after), 0);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

void VirtualBoardScriptTest::commandsBecomeUhidEvents() {
    uhid_capture::Capture capture;
    QVERIFY(capture.Ready());
    const uhid_capture::ScriptRun run = uhid_capture::RunScript(
        capture, Tool(), {"--input-length", "2"}, {"press", "release", "unplug", "plug", "press"});
    QVERIFY2(run.ok, run.out + run.err);
    QCOMPARE(run.out,
             QByteArray("plugged\npressed\nreleased\nunplugged\nplugged\npressed\nunplugged\n"));
    const std::optional<std::vector<uhid_event>> events = capture.Events();
    QVERIFY(events);
    QByteArrayList described;
    for (const uhid_event& event : *events) described << uhid_capture::Describe(event);
    const QByteArray create = "create2 bus 0003 vendor 1fc9 product 0003";
    QCOMPARE(described, (QByteArrayList{create, "input2 00 00", "input2 01 00", "destroy", create,
                                        "input2 00 00", "destroy"}));
}

void VirtualBoardScriptTest::inputRunsBecomeNumberedReports() {
    // Three reports at most between answers: the terminal holds no more.
    uhid_capture::Capture capture;
    QVERIFY(capture.Ready());
    const uhid_capture::ScriptRun run =
        uhid_capture::RunScript(capture, Tool(), {"--input-length", "5"},
                                {"flood 1000 3 pressed", "bounce 3 10", "flood 1000 2 released"});
    QVERIFY2(run.ok, run.out + run.err);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                    "plugged\nflooded 3 in \\d+ ms, last pressed\n"
                                    "bounced 3 in \\d+ ms, last pressed\n"
                                    "flooded 2 in \\d+ ms, last released\nunplugged\n"))
                 .match(QString::fromLatin1(run.out))
                 .hasMatch(),
             run.out.constData());
    const std::optional<std::vector<uhid_event>> events = capture.Events();
    QVERIFY(events);
    QByteArrayList described;
    for (const uhid_event& event : *events) described << uhid_capture::Describe(event);
    // The switch byte (0 pressed), then the report's number in its run, least significant
    // byte first.
    const QByteArray create = "create2 bus 0003 vendor 1fc9 product 0003";
    QCOMPARE(described,
             (QByteArrayList{create, "input2 00 00 00 00 00", "input2 00 01 00 00 00",
                             "input2 00 02 00 00 00", "input2 00 00 00 00 00",
                             "input2 01 01 00 00 00", "input2 00 02 00 00 00",
                             "input2 01 00 00 00 00", "input2 01 01 00 00 00", "destroy"}));
}

void VirtualBoardScriptTest::getReportAnswersWithTheLastReport() {
    uhid_capture::Capture capture;
    QVERIFY(capture.Ready());
    QProcess board;
    board.start(Tool(), {"--script", "--uhid", capture.Path(), "--input-length", "3"});
    // Lines one after another: each looked for after the one before.
    QByteArray out = "\n";
    qsizetype seen = 0;
    const auto line = [&](const QByteArray& text) {
        const QByteArray wanted = '\n' + text + '\n';
        const QDeadlineTimer deadline(kTimeout);
        while (out.indexOf(wanted, seen) < 0 && !deadline.hasExpired()) {
            board.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            out += board.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf(wanted, seen);
        if (at < 0) return false;
        seen = at + wanted.size() - 1;
        return capture.Take();
    };
    // The kernel's request: the event's type and the request, no more.
    const auto ask = [&](std::uint32_t id, std::uint8_t type) {
        uhid_event request{};
        request.type = UHID_GET_REPORT;
        request.u.get_report.id = id;
        request.u.get_report.rnum = 0;
        request.u.get_report.rtype = type;
        return capture.Send(request, sizeof request.type + sizeof request.u.get_report);
    };
    QVERIFY(line("plugged"));
    QVERIFY(ask(1, UHID_INPUT_REPORT));  // before any report: the switch not pressed
    QVERIFY2(line("get-report answered 00 01 00 00"), out.constData());
    board.write("press\n");
    QVERIFY(line("pressed"));
    QVERIFY(ask(2, UHID_INPUT_REPORT));
    QVERIFY2(line("get-report answered 00 00 00 00"), out.constData());
    QVERIFY(ask(3, UHID_FEATURE_REPORT));  // it has none
    QVERIFY2(line("get-report refused"), out.constData());
    board.write("get-report refuse\nrelease\n");
    QVERIFY(line("released"));
    QVERIFY(ask(4, UHID_INPUT_REPORT));
    QVERIFY2(line("get-report refused"), out.constData());
    board.write("get-report answer\n");
    QVERIFY(line("get-report answer"));
    QVERIFY(ask(5, UHID_INPUT_REPORT));
    QVERIFY2(line("get-report answered 00 01 00 00"), out.constData());
    board.write("quit\n");
    QVERIFY(board.waitForFinished(kTimeout));
    QCOMPARE(board.exitCode(), 0);
    QVERIFY(capture.Take());

    const std::optional<std::vector<uhid_event>> events = capture.Events();
    QVERIFY(events);
    QByteArrayList replies;
    for (const uhid_event& event : *events) {
        if (event.type != UHID_GET_REPORT_REPLY) continue;
        const auto& reply = event.u.get_report_reply;
        replies << QByteArray::number(reply.id) + " err " + QByteArray::number(reply.err) + ": " +
                       QByteArray(reinterpret_cast<const char*>(reply.data), reply.size).toHex(' ');
    }
    const QByteArray eio = QByteArray::number(EIO);
    QCOMPARE(replies,
             (QByteArrayList{"1 err 0: 00 01 00 00", "2 err 0: 00 00 00 00", "3 err " + eio + ": ",
                             "4 err " + eio + ": ", "5 err 0: 00 01 00 00"}));
}

QTEST_GUILESS_MAIN(VirtualBoardScriptTest)
#include "virtual_board_script_test.moc"
