// SPDX-License-Identifier: MIT
// rgb-led-ctl's commands on the in-memory backend: which board is claimed, what is written
// (exactly once, or not at all), the exit statuses and their messages, waiting for a board or
// for permission, and what watch and list print.
#include "tools/ctl/commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "board/drive_mark.h"
#include "board/linux/no_permission_advice.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "tests/fakes/open_hold_guard.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;

QByteArray Hex(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

/// A command run on the in-memory system, with steps carried out on the loop's thread while
/// it runs: each step is called every few milliseconds until it returns true, then the next.
struct Rig {
    const std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    std::map<std::string, board::HidDeviceStrings> names;
    std::vector<std::function<bool()>> steps;
    std::ostringstream out;
    std::ostringstream err;
    bool timed_out = false;
    std::chrono::steady_clock::duration took{};
    board::PollEventLoop* loop = nullptr;  // while Run() runs
    bool err_is_terminal = false;
    std::map<std::string, ctl::PathFacts> paths;  // what is at a path; others: Unknown

    /// The backend advises on a refused node as on a system without the udev rule.
    Rig() { backend.SetNoPermissionAdvice(board::DiagnoseNoPermission({}, "")); }

    std::string Board(fakes::PlugOptions options = {}) {
        return backend.Plug(kVendor, kProduct, options);
    }
    /// A step that plugs a board and tells the watcher.
    std::function<bool()> PlugStep(std::string* path = nullptr) {
        return [this, path] {
            const std::string plugged = Board();
            if (path) *path = plugged;
            watcher.Notify();
            return true;
        };
    }
    std::function<bool()> UntilLines(int count) {
        return [this, count] { return Lines().size() >= count; };
    }

    int Run(const QStringList& args) {
        std::vector<std::string> argv;
        for (const QString& arg : args) argv.push_back(arg.toStdString());
        const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(argv);
        if (!parsed.options) qFatal("bad test command line: %s", parsed.err.c_str());

        board::PollEventLoop loop;
        this->loop = &loop;
        std::size_t next = 0;
        const auto stepper = loop.Every(2ms, [&] {
            if (next < steps.size() && steps[next]()) ++next;
        });
        const auto guard = loop.Every(10s, [&] {
            timed_out = true;
            loop.Quit();
        });
        ctl::Console console(out, err, parsed.options->common.verbosity, err_is_terminal,
                             parsed.options->json);
        ctl::System system{shared_backend, watcher, [this](const std::string& path) {
                               const auto it = names.find(path);
                               return it == names.end() ? board::HidDeviceStrings{} : it->second;
                           }};
        system.access_advice = ctl::BackendAccessAdvice(backend);
        system.path_facts = [this](const std::string& path) {
            const auto it = paths.find(path);
            return it == paths.end() ? ctl::PathFacts{} : it->second;
        };
        const auto started = std::chrono::steady_clock::now();
        const int status = ctl::RunCommand(*parsed.options, system, loop, console);
        took = std::chrono::steady_clock::now() - started;
        this->loop = nullptr;
        if (next < steps.size()) qWarning("the command ended before step %zu", next);
        return status;
    }

    QStringList Lines() const {
        return QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    }
    QString Err() const { return QString::fromStdString(err.str()); }
};

QJsonObject Json(const QString& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("not a JSON object: %s", qPrintable(line));
        return {};
    }
    return document.object();
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void setWritesOneReportToTheFirstBoard() {
        Rig rig;
        rig.backend.Plug(kVendor, 0x0004);  // a look-alike first in the list
        const std::string first = rig.Board();
        const std::string second = rig.Board();
        QCOMPARE(rig.Run({"set", "--leds", "0-7", "--red", "255", "--intensity", "255"}), 0);
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{1});
        QCOMPARE(rig.backend.WriteCount(first), std::size_t{1});
        QCOMPARE(Hex(rig.backend.Writes(first).at(0)), QByteArray("00 00 ff 00 00 00 ff 00 00 ff"));
        QVERIFY(rig.out.str().empty());
        QVERIFY(rig.err.str().empty());
        QCOMPARE(rig.backend.OpenHandles(), 0);
    }

    // A board a panel drives: set says so on stderr, and writes all the same.
    void setOnABoardDrivenByAnotherProgram() {
        const QTemporaryDir runtime_dir;  // marks of this test only
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
        Rig rig;
        const std::string board = rig.Board();
        {
            const board::DriveMark panel(board);
            QCOMPARE(rig.Run({"set", "--red", "1"}), 0);
        }
        QCOMPARE(rig.backend.WriteCount(board), std::size_t{1});
        QVERIFY2(rig.Err().contains(QStringLiteral("is driven by another program too; writing")),
                 qPrintable(rig.Err()));
        rig.err.str({});
        QCOMPARE(rig.Run({"set", "--red", "2"}), 0);
        QCOMPARE(rig.Err(), QString());
        if (before.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", before);
        }
    }

    void deviceOptionPicksThatBoard() {
        Rig rig;
        rig.Board();
        const std::string second = rig.Board();
        QCOMPARE(rig.Run({"--device", QString::fromStdString(second), "raw", "00", "01", "02", "03",
                          "04", "05", "06", "07", "08", "09"}),
                 0);
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{1});
        QCOMPARE(Hex(rig.backend.Writes(second).at(0)),
                 QByteArray("00 01 02 03 04 05 06 07 08 09"));
    }

    void exitStatuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("openError");    // -1: no board at all
        QTest::addColumn<int>("writeResult");  // -2: writes work
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("message");
        QTest::addColumn<int>("writes");
        const QStringList set{"set", "--red", "1"};
        QTest::newRow("no board") << set << -1 << -2 << 3 << QStringList{"no 1FC9:0003 board found"}
                                  << 0;
        QTest::newRow("no permission")
            << set << EACCES << -2 << 4
            << QStringList{"no permission", std::strerror(EACCES), "60-rgb-led-demo.rules"} << 0;
        QTest::newRow("open fails")
            << set << EBUSY << -2 << 5 << QStringList{"cannot open", std::strerror(EBUSY)} << 0;
        QTest::newRow("write fails")
            << set << 0 << -1 << 5 << QStringList{"cannot write", std::strerror(EIO)} << 0;
        QTest::newRow("short write")
            << set << 0 << 4 << 5 << QStringList{"only 4 of 10 bytes were written"} << 1;
        QTest::newRow("dry run needs no board")
            << QStringList{"set", "--mode", "seq2", "--speed", "32", "--dry-run"} << -1 << -2 << 0
            << QStringList{} << 0;
        QTest::newRow("quiet: status only")
            << QStringList{"-q", "set"} << EACCES << -2 << 4 << QStringList{} << 0;
        QTest::newRow("watch, no board") << QStringList{"watch"} << -1 << -2 << 3
                                         << QStringList{"no 1FC9:0003 board found"} << 0;
        QTest::newRow("watch, no permission") << QStringList{"watch"} << EPERM << -2 << 4
                                              << QStringList{"60-rgb-led-demo.rules"} << 0;
        QTest::newRow("serial of no board")
            << QStringList{"--serial", "B2", "set"} << 0 << -2 << 3
            << QStringList{"no 1FC9:0003 board with serial B2 found"} << 0;
        QTest::newRow("look-alike only") << QStringList{"--pid", "0004", "set"} << 0 << -2 << 3
                                         << QStringList{"no 1FC9:0004 board found"} << 0;
    }
    void exitStatuses() {
        QFETCH(QStringList, args);
        QFETCH(int, openError);
        QFETCH(int, writeResult);
        QFETCH(int, status);
        QFETCH(QStringList, message);
        QFETCH(int, writes);
        Rig rig;
        if (openError >= 0) {
            fakes::PlugOptions options;
            options.open_error = openError;
            options.write_result = writeResult;
            rig.Board(options);
        }
        QCOMPARE(rig.Run(args), status);
        QVERIFY(!rig.timed_out);
        QCOMPARE(int(rig.backend.TotalWrites()), writes);
        for (const QString& part : message)
            QVERIFY2(rig.Err().contains(part), qPrintable(rig.Err()));
        if (message.isEmpty()) QCOMPARE(rig.Err(), QString());
        if (args.contains("--dry-run")) {
            QCOMPARE(rig.Lines(), QStringList{"00 82 ff ff ff ff 00 00 00 00"});
        }
    }

    void deviceOptionOnALookAlikeFindsNoBoard() {
        Rig rig;
        rig.Board();
        const std::string look_alike = rig.backend.Plug(kVendor, 0x0004);
        QCOMPARE(rig.Run({"--device", QString::fromStdString(look_alike), "set"}), 3);
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});
        QVERIFY(rig.Err().contains(QString("board at %1").arg(look_alike.c_str())));
    }

    // With --device, the message says what is at the path instead of a board.
    void deviceThatIsNoBoardSaysWhat_data() {
        QTest::addColumn<QString>("device");  // "look-alike", "A1 board": those plugged here
        QTest::addColumn<int>("kind");        // PathFacts::Kind of the path
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");  // the whole message, without "rgb-led-ctl: "
        using Kind = ctl::PathFacts::Kind;
        const QStringList set{"set"};
        QTest::newRow("missing") << "/dev/hidraw99" << int(Kind::Missing) << "" << set
                                 << "no 1FC9:0003 board at /dev/hidraw99 found: there is no such "
                                    "file";
        QTest::newRow("directory") << "/var" << int(Kind::Directory) << "" << set
                                   << "no 1FC9:0003 board at /var found: it is a directory, not "
                                      "a hidraw node";
        QTest::newRow("character device")
            << "/dev/null" << int(Kind::OtherFile) << "a character device" << QStringList{"watch"}
            << "no 1FC9:0003 board at /dev/null found: it is a character device, not a hidraw "
               "node";
        QTest::newRow("regular file, after waiting")
            << "/tmp/report" << int(Kind::OtherFile) << "a regular file"
            << QStringList{"--wait", "0.05", "set"}
            << "no 1FC9:0003 board at /tmp/report found within 0.05 s: it is a regular file, not "
               "a hidraw node";
        QTest::newRow("another device's node")
            << "look-alike" << int(Kind::HidrawNode) << "" << QStringList{"list"}
            << "no 1FC9:0003 board at %1 found: it is the node of another device, 1fc9:0004 "
               "\"Other board\"";
        QTest::newRow("a board with another serial")
            << "A1 board" << int(Kind::HidrawNode) << "" << QStringList{"--serial", "B2", "set"}
            << "no 1FC9:0003 board with serial B2 at %1 found: the board there has the serial A1";
        QTest::newRow("nothing known") << "/dev/hidraw7" << int(Kind::Unknown) << "" << set
                                       << "no 1FC9:0003 board at /dev/hidraw7 found";
    }
    void deviceThatIsNoBoardSaysWhat() {
        QFETCH(QString, device);
        QFETCH(int, kind);
        QFETCH(QString, what);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Rig rig;
        const std::string look_alike = rig.backend.Plug(kVendor, 0x0004);
        rig.names[look_alike] = {"", "Other board", ""};
        const std::string a1 = rig.Board();
        rig.names[a1] = {"", "", "A1"};
        const std::string path = device == "look-alike" ? look_alike
                                 : device == "A1 board" ? a1
                                                        : device.toStdString();
        rig.paths[path] = {ctl::PathFacts::Kind(kind), what.toStdString()};
        QCOMPARE(rig.Run(QStringList{"--device", QString::fromStdString(path)} + args), 3);
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});
        QCOMPARE(rig.Err(), "rgb-led-ctl: " + message.arg(QString::fromStdString(path)) + "\n");
    }

    // --json: the report set and raw write (or would), and every message, as JSON objects.
    void jsonReportsAndMessages() {
        Rig dry;
        QCOMPARE(dry.Run({"set", "--color", "orange", "--leds", "0-2,31", "--mode", "SEQ2",
                          "--speed", "3", "--dry-run", "--json"}),
                 0);
        QCOMPARE(dry.Lines().size(), 1);
        const QJsonObject report = Json(dry.Lines()[0]);
        QCOMPARE(report.keys().size(), 9);
        // A colour without --intensity lights at full intensity.
        QCOMPARE(report["bytes"].toString(), QString("00 0e 07 00 00 80 ff 80 00 ff"));
        QCOMPARE(report["report_id"].toInt(), 0);
        QCOMPARE(report["mode"].toInt(), 2);
        QCOMPARE(report["speed"].toInt(), 3);
        QCOMPARE(report["leds"].toVariant().toList(), (QVariantList{0, 1, 2, 31}));
        QCOMPARE(report["red"].toInt(), 255);
        QCOMPARE(report["green"].toInt(), 128);
        QCOMPARE(report["blue"].toInt(), 0);
        QCOMPARE(report["intensity"].toInt(), 255);
        QVERIFY(!report.contains("device"));
        QCOMPARE(dry.Err(), QString());

        Rig raw;
        QCOMPARE(raw.Run({"--json", "raw", "00", "ff", "00", "00", "00", "00", "01", "02", "03",
                          "04", "--dry-run"}),
                 0);
        const QJsonObject bytes = Json(raw.Lines().value(0));
        QCOMPARE(bytes["mode"].toInt(), 3);  // raw writes what it is given
        QCOMPARE(bytes["speed"].toInt(), 63);
        QCOMPARE(bytes["leds"].toArray().size(), 0);
        QCOMPARE(bytes["intensity"].toInt(), 4);

        Rig written;
        const std::string board = written.Board();
        QCOMPARE(written.Run({"set", "--json", "--red", "1"}), 0);
        QCOMPARE(written.backend.WriteCount(board), std::size_t{1});
        const QJsonObject line = Json(written.Lines().value(0));
        QCOMPARE(line["device"].toString(), QString::fromStdString(board));
        QCOMPARE(line["bytes"].toString(), QString("00 00 ff ff ff ff 01 00 00 ff"));

        // Messages: one object a line on standard error; the last one ends the command.
        Rig shared;
        const std::string first = shared.Board();
        const std::string second = shared.Board();
        shared.names[first] = shared.names[second] = {"", "", "B2"};
        shared.backend.SetOpenError(first, EBUSY);
        shared.backend.SetOpenError(second, EBUSY);
        QCOMPARE(shared.Run({"--json", "-v", "--serial", "B2", "set"}), 5);
        QVERIFY(shared.out.str().empty());
        const QStringList messages = shared.Err().split('\n', Qt::SkipEmptyParts);
        QVERIFY2(messages.size() >= 2, qPrintable(shared.Err()));
        QVERIFY2(Json(messages[0])["warning"].toString().startsWith("2 boards have the serial B2"),
                 qPrintable(messages[0]));
        for (const QString& message : messages) {
            QVERIFY2(Json(message).size() >= 1, qPrintable(message));
        }
        const QJsonObject last = Json(messages.last());
        QVERIFY2(last["error"].toString().startsWith("cannot open the 1FC9:0003 board"),
                 qPrintable(messages.last()));
        QCOMPARE(last["exit_status"].toInt(), 5);
        QCOMPARE(last.size(), 2);
        for (const QString& message : messages.mid(1, messages.size() - 2)) {
            QVERIFY2(Json(message).contains("info"), qPrintable(message));
        }

        Rig none;
        QCOMPARE(none.Run({"watch", "--json"}), 3);
        QCOMPARE(none.Err(),
                 QString("{\"error\":\"no 1FC9:0003 board found\",\"exit_status\":3}\n"));
        QVERIFY(none.out.str().empty());
    }

    // --timeout ends a watch: 0 when it only bounded the watch, 6 when --count or --until was
    // not met by then; before any board it ends as --wait does.
    void watchTimeout_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("press");  // a press is pushed once it watches
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tookTheTimeout");
        QTest::newRow("only a bound")
            << QStringList{"watch", "--timeout", "0.2"} << true << false << 0 << "" << true;
        QTest::newRow("until not met")
            << QStringList{"watch", "--until", "pressed", "--timeout", "0.2"} << true << false << 6
            << "rgb-led-ctl: SW5 was not pressed within 0.2 s (0 reports)\n"
            << true;
        QTest::newRow("count not met")
            << QStringList{"watch", "--count", "5", "--timeout", "0.2"} << true << true << 6
            << "rgb-led-ctl: 1 of 5 reports within 0.2 s\n"
            << true;
        QTest::newRow("until met first")
            << QStringList{"watch", "--until", "pressed", "--timeout", "8"} << true << true << 0
            << "" << false;
        QTest::newRow("no board, no wait")
            << QStringList{"watch", "--timeout", "8"} << false << false << 3
            << "rgb-led-ctl: no 1FC9:0003 board found\n"
            << false;
        QTest::newRow("no board, the timeout before the wait")
            << QStringList{"--wait", "8", "watch", "--timeout", "0.2"} << false << false << 3
            << "rgb-led-ctl: no 1FC9:0003 board found within 0.2 s\n"
            << true;
    }
    void watchTimeout() {
        QFETCH(QStringList, args);
        QFETCH(bool, board);
        QFETCH(bool, press);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, tookTheTimeout);
        Rig rig;
        const std::string path = board ? rig.Board() : std::string();
        if (press) {
            rig.steps = {rig.UntilLines(1), [&] {
                             rig.backend.PushInput(path, {0, 0});
                             return true;
                         }};
        }
        QCOMPARE(rig.Run(args), status);
        QVERIFY(!rig.timed_out);
        QCOMPARE(rig.Err(), message);
        QCOMPARE(rig.took >= 200ms, tookTheTimeout);
        QVERIFY(rig.took < 8s);
        if (board) QVERIFY(rig.Lines().value(0).endsWith(" attached"));
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});
    }

    void waitEndsWhenABoardIsPlugged() {
        Rig rig;
        std::string plugged;
        rig.steps = {[] { return true; }, rig.PlugStep(&plugged)};
        QCOMPARE(rig.Run({"--wait", "8", "set"}), 0);
        QVERIFY(!rig.timed_out);
        QVERIFY(rig.took < 8s);
        QCOMPARE(rig.backend.WriteCount(plugged), std::size_t{1});
    }

    void waitRunsOut() {
        Rig rig;
        QCOMPARE(rig.Run({"--wait", "0.2", "set"}), 3);
        QVERIFY(rig.took >= 200ms);
        QVERIFY2(rig.Err().contains("no 1FC9:0003 board found within 0.2 s"),
                 qPrintable(rig.Err()));
    }

    void waitForPermission() {
        Rig rig;
        fakes::PlugOptions denied;
        denied.open_error = EACCES;
        const std::string board = rig.Board(denied);
        // The udev rule applied a moment later, as after `udevadm trigger`.
        rig.steps = {[&] {
            rig.backend.SetOpenError(board, 0);
            rig.watcher.Notify();
            return true;
        }};
        QCOMPARE(rig.Run({"--wait", "8", "set"}), 0);
        QCOMPARE(rig.backend.WriteCount(board), std::size_t{1});
    }

    void waitEndsWithoutPermission() {
        Rig rig;
        fakes::PlugOptions denied;
        denied.open_error = EACCES;
        rig.Board(denied);
        QCOMPARE(rig.Run({"--wait", "0.1", "set"}), 4);
        QVERIFY(rig.Err().contains("60-rgb-led-demo.rules"));
    }

    // The board that refused went while waiting: the wait ends as with no board at all, and
    // watch, which never had it, tells of no board detached.
    void aRefusedBoardThatGoesWhileWaitingIsNoBoard_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("set") << QStringList{"--wait", "4", "set"};
        QTest::newRow("watch") << QStringList{"--wait", "4", "watch"};
    }
    void aRefusedBoardThatGoesWhileWaitingIsNoBoard() {
        QFETCH(QStringList, args);
        Rig rig;
        const std::string board = rig.Board({.open_error = EACCES});
        rig.steps = {[&] { return rig.backend.OpenCalls(board) > 0; },
                     [&] {
                         rig.backend.Unplug(board);
                         rig.watcher.Notify();
                         return true;
                     }};
        QCOMPARE(rig.Run(args), 3);
        QVERIFY(!rig.timed_out);
        QVERIFY2(rig.Err().contains("no 1FC9:0003 board found within 4 s"), qPrintable(rig.Err()));
        QVERIFY2(!rig.Err().contains("permission"), qPrintable(rig.Err()));
        QCOMPARE(rig.Lines(), QStringList{});
    }

    // --wait is for the first board: a watch that has it goes on past the wait.
    void watchGoesOnPastItsWaitOnceAttached() {
        Rig rig;
        const std::string board = rig.Board();
        std::chrono::steady_clock::time_point attached;
        rig.steps = {rig.UntilLines(1),
                     [&] {
                         attached = std::chrono::steady_clock::now();
                         return true;
                     },
                     [&] { return std::chrono::steady_clock::now() - attached > 2500ms; },
                     [&] {
                         rig.backend.PushInput(board, {0, 0});
                         return true;
                     }};
        QCOMPARE(rig.Run({"--wait", "1.5", "watch", "--count", "1"}), 0);
        QVERIFY(!rig.timed_out);
        QCOMPARE(rig.Lines().size(), 2);
        QVERIFY2(rig.Lines()[1].endsWith(" SW5 pressed 00 00"), qPrintable(rig.Lines()[1]));
        QCOMPARE(rig.Err(), QString());
    }

    // Replugged, the board refuses for a moment (the udev rule not yet applied to the new
    // node): watch says so and watches on, and takes the board once it opens.
    void watchGoesOnPastAReplugThatRefusesForAMoment() {
        Rig rig;
        const std::string board = rig.Board();
        rig.steps = {rig.UntilLines(1),
                     [&] {
                         rig.backend.Unplug(board);
                         rig.watcher.Notify();
                         return true;
                     },
                     rig.UntilLines(2),
                     [&] {
                         rig.backend.PlugAt(board, kVendor, kProduct, {.open_error = EACCES});
                         rig.watcher.Notify();
                         return true;
                     },
                     [&] { return rig.Err().contains("; watching on"); },
                     [&] {
                         rig.backend.SetOpenError(board, 0);
                         rig.watcher.Notify();
                         return true;
                     },
                     rig.UntilLines(3),
                     [&] {
                         rig.backend.PushInput(board, {0, 1});
                         return true;
                     }};
        QCOMPARE(rig.Run({"watch", "--count", "1"}), 0);
        QVERIFY(!rig.timed_out);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 4);
        const char* const ends[] = {" attached", " detached", " attached",
                                    " SW5 not pressed 00 01"};
        for (int i = 0; i < 4; ++i) QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
        QVERIFY2(rig.Err().contains("no permission to open it"), qPrintable(rig.Err()));
    }

    // The system holds the open back (as Linux does while a write to any hidraw node waits):
    // the command waits for it, however long, and does not take the board for refused.
    void anOpenHeldBackIsWaitedFor_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("writes");
        QTest::newRow("set") << QStringList{"set", "--red", "1"} << 1;
        QTest::newRow("set, waiting") << QStringList{"--wait", "8", "set", "--red", "1"} << 1;
        QTest::newRow("watch") << QStringList{"watch", "--count", "1"} << 0;
    }
    void anOpenHeldBackIsWaitedFor() {
        QFETCH(QStringList, args);
        QFETCH(int, writes);
        Rig rig;
        const std::string board = rig.Board();
        rig.backend.PushInput(board, {0, 1});
        rig.backend.HoldOpens();
        // Let go from another thread: the command's thread waits in the open meanwhile.
        fakes::OpenHoldGuard release(rig.backend, 400ms);
        QCOMPARE(rig.Run(args), 0);
        QVERIFY(!rig.timed_out);
        QCOMPARE(rig.backend.WriteCount(board), std::size_t(writes));
        QVERIFY2(!rig.Err().contains("cannot open"), qPrintable(rig.Err()));
    }

    void watchPrintsEachReportAsJsonAndNeverWrites() {
        Rig rig;
        const std::string board = rig.Board();
        for (std::uint8_t data : {1, 0, 0x80}) rig.backend.PushInput(board, {0, data, 7, 0, 0});
        rig.backend.PushInput(board, {0});  // no data byte: no switch state to tell
        QCOMPARE(rig.Run({"watch", "--json", "--count", "4"}), 0);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(Json(lines[0])["event"].toString(), QString("attached"));
        const char* const states[] = {"not pressed", "pressed", "not pressed"};
        const char* const bytes[] = {"00 01 07 00 00", "00 00 07 00 00", "00 80 07 00 00"};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject report = Json(lines[i + 1]);
            QCOMPARE(report["event"].toString(), QString("report"));
            QCOMPARE(report["switch"].toString(), QString(states[i]));
            QCOMPARE(report["pressed"].toBool(), i == 1);
            QCOMPARE(report["bytes"].toString(), QString(bytes[i]));
            QVERIFY(!report["time"].toString().isEmpty());
        }
        const QJsonObject empty = Json(lines[4]);
        QVERIFY(empty["switch"].isNull());
        QVERIFY(empty["pressed"].isNull());
        QCOMPARE(empty["bytes"].toString(), QString("00"));
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});
    }

    // A read that fails is told with its cause, and the watch goes on with the next reader.
    void watchWarnsOfAFailedReadAndWatchesOn() {
        Rig rig;
        const std::string board = rig.Board({.read_fails = true, .read_error = EPROTO});
        rig.steps.push_back([&] { return rig.Err().contains("watching on"); });
        rig.steps.push_back([&] {
            rig.backend.SetReadFails(board, false);
            rig.backend.PushInput(board, {0, 0});
            return true;
        });
        QCOMPARE(rig.Run({"watch", "--count", "1"}), 0);
        QVERIFY(!rig.timed_out);
        const QString expected = QString::fromStdString("reading from " + board + " failed (" +
                                                        std::strerror(EPROTO) + "); watching on");
        QVERIFY2(rig.Err().contains(expected), qPrintable(rig.Err()));
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(" SW5 pressed 00 00"));
    }

    void watchTextLines() {
        Rig rig;
        const std::string board = rig.Board();
        rig.backend.PushInput(board, {0, 0, 0xAB});
        rig.backend.PushInput(board, {0});
        QCOMPARE(rig.Run({"watch", "--count", "2"}), 0);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 3);
        // 2026-12-22T09:40:01.123+01:00 SW5 pressed 00 00 ab
        const QRegularExpression time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
        for (const QString& line : lines) QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines[1].endsWith(" SW5 pressed 00 00 ab"));
        QVERIFY(lines[2].endsWith(" SW5 unknown 00"));
    }

    void watchUntil_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("reports");  // seen up to and including the wanted state
        QTest::newRow("pressed") << "pressed" << 3;
        QTest::newRow("released") << "released" << 1;
    }
    void watchUntil() {
        QFETCH(QString, state);
        QFETCH(int, reports);
        Rig rig;
        const std::string board = rig.Board();
        for (std::uint8_t data : {1, 1, 0, 1}) rig.backend.PushInput(board, {0, data});
        QCOMPARE(rig.Run({"watch", "--until", state}), 0);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 1 + reports);
        QVERIFY(lines[0].endsWith(" attached"));
        QVERIFY(lines.last().endsWith(state == "pressed" ? " SW5 pressed 00 00"
                                                         : " SW5 not pressed 00 01"));
    }

    void watchFollowsUnplugAndReplug() {
        Rig rig;
        const std::string board = rig.Board();
        rig.steps = {
            [&] {
                rig.backend.PushInput(board, {0, 1});
                return true;
            },
            rig.UntilLines(2),  // attached, the report
            [&] {
                rig.backend.Unplug(board);
                rig.watcher.Notify();
                return true;
            },
            rig.UntilLines(3),
            [&] {
                rig.backend.PlugAt(board, kVendor, kProduct);
                rig.watcher.Notify();
                return true;
            },
            rig.UntilLines(4),
            [&] {
                rig.backend.PushInput(board, {0, 0});
                return true;
            },
        };
        QCOMPARE(rig.Run({"watch", "--count", "2"}), 0);
        QVERIFY(!rig.timed_out);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 5);
        const char* const ends[] = {" attached", " SW5 not pressed 00 01", " detached", " attached",
                                    " SW5 pressed 00 00"};
        for (int i = 0; i < 5; ++i) QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
    }

    void watchWaitsForTheFirstBoardAndEndsWhenInterrupted() {
        Rig rig;
        rig.steps = {rig.PlugStep(), rig.UntilLines(1),
                     [&] {
                         rig.backend.Plug(0x1234, 0x5678);  // another device: nothing to print
                         rig.watcher.Notify();
                         return true;
                     },
                     [&] {
                         rig.loop->Quit();  // as SIGINT does in the program
                         return true;
                     }};
        QCOMPARE(rig.Run({"--wait", "8", "watch"}), 0);
        QVERIFY(!rig.timed_out);
        QCOMPARE(rig.Lines().size(), 1);
        QVERIFY(rig.Lines()[0].endsWith(" attached"));
    }

    // Which board a command takes among several: by serial, by node, past those that cannot
    // be opened, and what it says then. Boards are plugged in this order; '-' marks a board
    // that refuses to open (EACCES), '!' one that fails to (EBUSY).
    void boardChoice_data() {
        QTest::addColumn<QStringList>("boards");  // serial, with its mark
        QTest::addColumn<QStringList>("args");    // "@N" stands for board N's node
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("written");  // the board written to (watched), -1: none
        QTest::addColumn<QString>("message");
        const QStringList set{"set", "--red", "1"};
        QTest::newRow("first that opens, past one without permission")
            << QStringList{"-A1", "B2"} << set << 0 << 1 << "";
        QTest::newRow("past one that fails to open")
            << QStringList{"!A1", "-B2", "C3"} << set << 0 << 2 << "";
        QTest::newRow("none opens: the first's refusal")
            << QStringList{"-A1", "!B2"} << set << 4 << -1 << "no permission";
        QTest::newRow("none opens, the first fails")
            << QStringList{"!A1", "-B2"} << set << 5 << -1 << "cannot open the 1FC9:0003 board at";
        QTest::newRow("by serial") << QStringList{"A1", "B2", "C3"}
                                   << QStringList{"--serial", "B2", "set"} << 0 << 1 << "";
        QTest::newRow("by serial after the subcommand")
            << QStringList{"A1", "B2"}
            << QStringList{"raw", "0000000000000000000a", "--serial", "B2"} << 0 << 1 << "";
        QTest::newRow("serial and node agree")
            << QStringList{"A1", "B2"} << QStringList{"--serial", "B2", "--device", "@1", "set"}
            << 0 << 1 << "";
        QTest::newRow("serial and node disagree")
            << QStringList{"A1", "B2"} << QStringList{"--serial", "A1", "--device", "@1", "set"}
            << 3 << -1 << "no 1FC9:0003 board with serial A1 at";
        QTest::newRow("serial of a board that refuses")
            << QStringList{"A1", "-B2"} << QStringList{"--serial", "B2", "set"} << 4 << -1
            << "with serial B2";
        QTest::newRow("two boards with one serial: say so, take the first")
            << QStringList{"A1", "B2", "B2"} << QStringList{"--serial", "B2", "set"} << 0 << 1
            << "2 boards have the serial B2";
        QTest::newRow("two with one serial, the first refuses")
            << QStringList{"-B2", "B2"} << QStringList{"--serial", "B2", "set"} << 0 << 1
            << "2 boards have the serial B2";
        QTest::newRow("watch past one without permission")
            << QStringList{"-A1", "B2"} << QStringList{"watch", "--count", "1"} << 0 << 1 << "";
        QTest::newRow("watch by serial")
            << QStringList{"A1", "B2", "C3"}
            << QStringList{"--serial", "B2", "watch", "--count", "1"} << 0 << 1 << "";
    }
    void boardChoice() {
        QFETCH(QStringList, boards);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(int, written);
        QFETCH(QString, message);
        Rig rig;
        std::vector<std::string> paths;
        for (QString serial : boards) {
            fakes::PlugOptions options;
            if (serial.startsWith('-')) options.open_error = EACCES;
            if (serial.startsWith('!')) options.open_error = EBUSY;
            if (!serial[0].isLetterOrNumber()) serial.remove(0, 1);
            paths.push_back(rig.Board(options));
            rig.names[paths.back()] = {"NXP", "board", serial.toStdString()};
            rig.backend.PushInput(paths.back(), {0, std::uint8_t(paths.size())});
        }
        for (QString& arg : args) {
            if (arg.startsWith('@')) arg = QString::fromStdString(paths.at(arg.mid(1).toUInt()));
        }
        QCOMPARE(rig.Run(args), status);
        QVERIFY(!rig.timed_out);
        if (message.isEmpty()) {
            QCOMPARE(rig.Err(), QString());
        } else {
            QVERIFY2(rig.Err().contains(message), qPrintable(rig.Err()));
        }
        if (args.contains("watch")) {
            // The report of the board watched: its data byte is its place in the list, from 1.
            QCOMPARE(rig.Lines().size(), 2);
            QVERIFY2(rig.Lines()[1].endsWith(QString(" 00 %1").arg(written + 1, 2, 10, QChar('0'))),
                     qPrintable(rig.Lines()[1]));
            QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});
            return;
        }
        QCOMPARE(rig.backend.TotalWrites(), std::size_t(written >= 0 ? 1 : 0));
        if (written >= 0) QCOMPARE(rig.backend.WriteCount(paths.at(written)), std::size_t{1});
        QCOMPARE(rig.backend.OpenHandles(), 0);
    }

    void watchFollowsItsSerialToAnotherNode() {
        Rig rig;
        const std::string other = rig.Board();
        const std::string board = rig.Board();
        rig.names[other] = {"", "", "A1"};
        rig.names[board] = {"", "", "B2"};
        std::string replugged;
        rig.steps = {
            rig.UntilLines(1),
            [&] {
                rig.backend.Unplug(board);
                rig.names.erase(board);
                rig.watcher.Notify();
                return true;
            },
            rig.UntilLines(2),
            [&] {
                replugged = rig.Board();  // a new node, as after a replug
                rig.names[replugged] = {"", "", "B2"};
                rig.watcher.Notify();
                return true;
            },
            rig.UntilLines(3),
            [&] {
                rig.backend.PushInput(other, {0, 0});
                rig.backend.PushInput(replugged, {0, 1});
                return true;
            },
        };
        QCOMPARE(rig.Run({"--serial", "B2", "watch", "--count", "1"}), 0);
        QVERIFY(!rig.timed_out);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 4);
        const char* const ends[] = {" attached", " detached", " attached",
                                    " SW5 not pressed 00 01"};
        for (int i = 0; i < 4; ++i) QVERIFY2(lines[i].endsWith(ends[i]), qPrintable(lines[i]));
        QCOMPARE(rig.backend.InputsConsumed(other), std::size_t{0});
    }

    // Exit 4 and list say what the backend diagnoses, with its command: the window's tooltip
    // says the same, and only its status bar the few words.
    void noPermissionGivesTheBackendsDiagnosis_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        for (const int error : {EACCES, EPERM}) {
            const QString cause = error == EACCES ? " (EACCES)" : " (EPERM)";
            QTest::newRow(qPrintable("set" + cause)) << QStringList{"set"} << 4 << error;
            QTest::newRow(qPrintable("watch" + cause)) << QStringList{"watch"} << 4 << error;
            QTest::newRow(qPrintable("list" + cause)) << QStringList{"list"} << 0 << error;
            QTest::newRow(qPrintable("list --json" + cause))
                << QStringList{"list", "--json"} << 0 << error;
        }
    }
    void noPermissionGivesTheBackendsDiagnosis() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(int, error);
        Rig rig;
        const QString brief = "regain the group";
        const QString diagnosis = "the node is in another group: run fix-node";
        rig.backend.SetNoPermissionAdvice({brief.toStdString(), diagnosis.toStdString()});
        fakes::PlugOptions denied;
        denied.open_error = error;
        const QString board = QString::fromStdString(rig.Board(denied));
        QCOMPARE(rig.Run(args), status);
        const QString said = status == 4 ? rig.Err() : rig.Lines().value(0);
        if (args.contains("--json")) {
            const QJsonObject line = Json(said);
            QCOMPARE(line["access"].toString(), QString("no permission"));
            QCOMPARE(line["advice"].toString(), diagnosis);
        } else if (status == 0) {
            QVERIFY2(said.startsWith(board), qPrintable(said));
            QVERIFY2(said.endsWith("  no permission: " + diagnosis), qPrintable(said));
        } else {
            QVERIFY2(said.contains(QString("board at %1, but there is no permission to open it "
                                           "(%2): %3")
                                       .arg(board, std::strerror(error), diagnosis)),
                     qPrintable(said));
        }
        QVERIFY2(!said.contains(brief), qPrintable(said));
    }

    void waitingIsSaidOnceOnATerminal_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("said");
        QTest::newRow("set, terminal") << QStringList{"--wait", "0.3", "set"} << true << 1;
        QTest::newRow("set, not a terminal") << QStringList{"--wait", "0.3", "set"} << false << 0;
        QTest::newRow("set, -v") << QStringList{"-v", "--wait", "0.3", "set"} << false << 1;
        QTest::newRow("set, -q on a terminal")
            << QStringList{"-q", "--wait", "0.3", "set"} << true << 0;
        QTest::newRow("watch, terminal") << QStringList{"--wait", "0.3", "watch"} << true << 1;
        QTest::newRow("list, terminal") << QStringList{"--wait", "0.3", "list"} << true << 1;
    }
    void waitingIsSaidOnceOnATerminal() {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QFETCH(int, said);
        Rig rig;
        rig.err_is_terminal = terminal;
        // Other devices coming and going while it waits must not repeat it.
        rig.steps = {[&] {
                         rig.backend.Plug(0x1234, 0x5678);
                         rig.watcher.Notify();
                         return true;
                     },
                     [&] {
                         rig.backend.Plug(0x1234, 0x5679);
                         rig.watcher.Notify();
                         return true;
                     }};
        QCOMPARE(rig.Run(args), 3);
        QCOMPARE(rig.Err().count("waiting for a 1FC9:0003 board"), said);
    }

    void listShowsBoardsInClaimOrderThenLookAlikes() {
        Rig rig;
        const std::string look_alike = rig.backend.Plug(kVendor, 0x0004);
        rig.backend.Plug(0x1234, kProduct);  // another vendor: not listed at all
        const std::string ok = rig.Board();
        fakes::PlugOptions denied;
        denied.open_error = EACCES;
        const std::string no_permission = rig.Board(denied);
        fakes::PlugOptions busy;
        busy.open_error = EBUSY;
        const std::string failing = rig.Board(busy);
        rig.names[ok] = {"NXP", "RGB \"LED\" board", "A1"};
        QCOMPARE(rig.Run({"list"}), 0);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QString::fromStdString(ok)), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("1fc9:0003  manufacturer \"NXP\"  product \"RGB \\\"LED\\\" "
                                   "board\"  serial \"A1\"  ok"),
                 qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith(QString::fromStdString(no_permission)));
        QVERIFY2(lines[1].contains("  no permission: the udev rule 60-rgb-led-demo.rules is not "
                                   "installed"),
                 qPrintable(lines[1]));
        QVERIFY(lines[2].startsWith(QString::fromStdString(failing)));
        QVERIFY(lines[2].endsWith(QString("  ") + std::strerror(EBUSY)));
        QVERIFY(lines[3].startsWith(QString::fromStdString(look_alike)));
        QVERIFY(lines[3].contains("1fc9:0004"));
        QVERIFY(lines[3].endsWith("  not claimed"));
        QCOMPARE(rig.backend.OpenHandles(), 0);
    }

    void listAsJson() {
        Rig rig;
        const std::string board = rig.Board();
        rig.names[board] = {"", "RGB LED virtual board", ""};
        QCOMPARE(rig.Run({"list", "--json"}), 0);
        QCOMPARE(rig.Lines().size(), 1);
        const QJsonObject line = Json(rig.Lines()[0]);
        QCOMPARE(line["path"].toString(), QString::fromStdString(board));
        QVERIFY(line["instance"].toString().startsWith("fake."));
        QCOMPARE(line["vendor_id"].toString(), QString("1fc9"));
        QCOMPARE(line["product_id"].toString(), QString("0003"));
        QCOMPARE(line["product"].toString(), QString("RGB LED virtual board"));
        QCOMPARE(line["access"].toString(), QString("ok"));
        QCOMPARE(line["advice"].toString(), QString());
    }

    void listNamesThatAreNotUtf8() {
        Rig rig;
        const std::string board = rig.Board();
        rig.names[board] = {
            "Ma\xff"
            "ker",
            "Bo\xc3"
            "ard",
            "S\x80"};
        QCOMPARE(rig.Run({"list"}), 0);
        QCOMPARE(rig.Lines().size(), 1);
        const QString replaced = QString::fromUtf8("\xef\xbf\xbd");
        QVERIFY2(rig.Lines()[0].contains("manufacturer \"Ma" + replaced + "ker\"  product \"Bo" +
                                         replaced + "ard\"  serial \"S" + replaced + "\""),
                 qPrintable(rig.Lines()[0]));

        Rig json;
        const std::string other = json.Board();
        json.names[other] = {
            "Ma\xff"
            "ker",
            "Bo\xc3"
            "ard",
            "S\x80"};
        QCOMPARE(json.Run({"list", "--json"}), 0);
        const QJsonObject line = Json(json.Lines().value(0));
        QCOMPARE(line["manufacturer"].toString(), "Ma" + replaced + "ker");
        QCOMPARE(line["serial"].toString(), "S" + replaced);
    }

    void listBySerialAndVerbose() {
        Rig rig;
        const std::string a = rig.Board();
        const std::string b = rig.Board();
        const std::string look_alike = rig.backend.Plug(kVendor, 0x0004);
        rig.backend.Plug(0x1234, kProduct);
        rig.names[a] = {"", "", "A1"};
        rig.names[b] = {"", "", "B2"};
        rig.names[look_alike] = {"", "", "B2"};
        QCOMPARE(rig.Run({"-v", "--serial", "B2", "list", "--json"}), 0);
        const QStringList lines = rig.Lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(Json(lines[0])["path"].toString(), QString::fromStdString(b));
        QCOMPARE(Json(lines[0])["serial"].toString(), QString("B2"));
        QCOMPARE(Json(lines[1])["access"].toString(), QString("not claimed"));
        const QString err = rig.Err();
        for (const QString& part :
             {QString("looking among 4 HID devices for a 1FC9:0003 board with serial B2"),
              QString::fromStdString(a) + " (1fc9:0003): another serial, left out",
              QString::fromStdString(b) + " (1fc9:0003): a board, opened",
              QString::fromStdString(look_alike) + " (1fc9:0004): another product",
              QString("(1234:0003): another vendor")}) {
            QVERIFY2(err.contains(part), qPrintable(err));
        }
    }

    void listWithNoBoardAfterWaiting() {
        Rig rig;
        rig.backend.Plug(kVendor, 0x0004);
        std::string plugged;
        rig.steps = {[] { return true; }, rig.PlugStep(&plugged)};
        QCOMPARE(rig.Run({"--wait", "8", "list"}), 0);
        QCOMPARE(rig.Lines().size(), 2);
        QVERIFY(rig.Lines()[0].startsWith(QString::fromStdString(plugged)));

        Rig empty;
        QCOMPARE(empty.Run({"--wait", "0.05", "list"}), 3);
        QVERIFY(empty.Err().contains("no 1FC9:0003 board found within 0.05 s"));
    }
};

QTEST_GUILESS_MAIN(CommandsTest)
#include "commands_test.moc"
