// SPDX-License-Identifier: MIT
// rgb-led-ctl's command line as tables: what parses to what, what is a usage error (exit 2,
// with a message that names the problem), and the texts of --help and --version.
#include "tools/ctl/command_line.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "tools/ctl/value_parsing.h"

using ctl::ParseCommandLine;

namespace {

std::vector<std::string> Args(const QString& line) {
    std::vector<std::string> args;
    for (const QString& word : line.split(' ', Qt::SkipEmptyParts)) {
        // ~ stands for a space, '' for an empty word
        args.push_back(word == "''" ? std::string()
                                    : QString(word).replace('~', ' ').toStdString());
    }
    return args;
}

/// The parsed options in a line, with only what differs from the defaults.
QString Summary(const ctl::Options& o) {
    QStringList parts;
    const char* const commands[] = {"list", "set", "raw", "watch"};
    parts << commands[static_cast<int>(o.command)];
    const ctl::CommonOptions& c = o.common;
    if (!c.device.empty()) parts << "device=" + QString::fromStdString(c.device);
    if (!c.serial.empty()) parts << "serial=" + QString::fromStdString(c.serial);
    if (c.vendor_id != 0x1FC9 || c.product_id != 0x0003) {
        parts << QString::asprintf("ids=%04x:%04x", c.vendor_id, c.product_id);
    }
    if (c.wait.count() != 0) parts << QString("wait=%1ms").arg(c.wait.count());
    if (c.verbosity == ctl::Verbosity::Quiet) parts << "quiet";
    if (c.verbosity == ctl::Verbosity::Verbose) parts << "verbose";
    const ctl::ReportSettings& s = o.settings;
    if (s.leds) parts << QString::asprintf("leds=%08x", *s.leds);
    if (s.color) {
        parts << QString::asprintf("color=%02x%02x%02x", s.color->red, s.color->green,
                                   s.color->blue);
    }
    const std::pair<const char*, const std::optional<int>&> numbers[] = {
        {"red", s.red},   {"green", s.green}, {"blue", s.blue}, {"intensity", s.intensity},
        {"mode", s.mode}, {"speed", s.speed}};
    for (const auto& [name, value] : numbers) {
        if (value) parts << QString("%1=%2").arg(name).arg(*value);
    }
    if (!o.bytes.empty()) {
        parts << "bytes=" + QString::fromStdString(ctl::HexText(o.bytes.data(), o.bytes.size()))
                                .replace(' ', ':');
    }
    if (o.dry_run) parts << "dry-run";
    if (o.json) parts << "json";
    if (o.count) parts << QString("count=%1").arg(*o.count);
    if (o.until) {
        parts << (*o.until == board::SwitchState::Pressed ? "until=pressed" : "until=released");
    }
    if (o.timeout) parts << QString("timeout=%1ms").arg(o.timeout->count());
    return parts.join(' ');
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("summary");
        auto row = [](const char* args, const char* summary) {
            QTest::newRow(args) << QString(args) << QString(summary);
        };
        row("set", "set");
        row("set --leds 0-7,16,31 --red 255", "set leds=800100ff red=255 intensity=255");
        row("set --leds all", "set leds=ffffffff");
        row("set --leds ALL", "set leds=ffffffff");
        row("set --leds none", "set leds=00000000");
        row("set --leds 0x0000FFFF", "set leds=0000ffff");
        row("set --leds 0x1", "set leds=00000001");
        row("set --leds 5", "set leds=00000020");  // a plain number is an LED, not a mask
        row("set --leds 3-3,3", "set leds=00000008");
        row("set --leds 31", "set leds=80000000");
        row("set --leds ~1~,~2~", "set leds=00000006");
        row("set --leds=8-15", "set leds=0000ff00");
        row("set --red 0x0A --green 007 --blue 0 --intensity 255",
            "set red=10 green=7 blue=0 intensity=255");  // 007 is decimal, not octal
        row("set --mode seq1 --speed 40", "set mode=1 speed=40");
        row("set --speed 40 --mode seq1", "set mode=1 speed=40");  // the order given is moot
        row("set --mode manual", "set mode=0");
        row("set --mode seq2 --speed 0x3F", "set mode=2 speed=63");
        row("set --dry-run", "set dry-run");
        row("--device /dev/hidraw3 --wait 2.5 -v set",
            "set device=/dev/hidraw3 wait=2500ms verbose");
        row("set --wait 1 --device /dev/x -q", "set device=/dev/x wait=1000ms quiet");
        row("--wait 0.0001 list", "list wait=1ms");  // rounded up: a wait is never shorter
        row("--wait 0 list", "list");
        row("--vid 0x1fc9 --pid 4 list", "list ids=1fc9:0004");
        row("list --vid ABCD --pid ffff --json", "list ids=abcd:ffff json");
        row("raw 00 00 ff ff ff ff 00 00 00 00", "raw bytes=00:00:ff:ff:ff:ff:00:00:00:00");
        row("raw 0000ffffffff0a0b0c0d", "raw bytes=00:00:ff:ff:ff:ff:0a:0b:0c:0d");
        row("raw 0x00,0x01,0xFF:7:0000 00000000", "raw bytes=00:01:ff:07:00:00:00:00:00:00");
        row("raw 0 1 2 3 4 5 6 7 8 9 --dry-run", "raw bytes=00:01:02:03:04:05:06:07:08:09 dry-run");
        row("watch", "watch");
        row("watch --json --count 3", "watch json count=3");
        row("watch --until pressed", "watch until=pressed");
        row("watch --until released --wait 10", "watch wait=10000ms until=released");
        row("--serial A1 set", "set serial=A1");
        row("set --serial 0001:x --device /dev/hidraw1", "set device=/dev/hidraw1 serial=0001:x");
        row("--serial=list list", "list serial=list");  // a serial may be any word
        row("watch --serial B2 --json", "watch serial=B2 json");
        row("--device=/dev/hidraw2 raw 0 0 0 0 0 0 0 0 0 0",
            "raw device=/dev/hidraw2 bytes=00:00:00:00:00:00:00:00:00:00");
        // Colours: a name, RRGGBB or #RRGGBB, in any case; the channels stay apart.
        // Without --intensity a colour or level lights at full intensity; with it, as given.
        row("set --color orange", "set color=ff8000 intensity=255");
        row("set --color Purple", "set color=8000ff intensity=255");
        row("set --color BLACK", "set color=000000 intensity=255");
        row("set --color ff8000", "set color=ff8000 intensity=255");
        row("set --color #00FF7f --intensity 0", "set color=00ff7f intensity=0");
        row("set --color=#123456 --red 1", "set color=123456 red=1 intensity=255");
        row("set --green 9 --intensity 40", "set green=9 intensity=40");
        row("set --blue 1", "set blue=1 intensity=255");
        row("set --intensity 7", "set intensity=7");
        // A repeated option takes the last value given.
        row("set --red 1 --red 2", "set red=2 intensity=255");
        row("set --color red --color blue", "set color=0000ff intensity=255");
        row("set --leds 1 --leds 2", "set leds=00000004");
        row("--device /a list --device /b", "list device=/b");
        // The common options after the command too.
        row("list --wait 2 --serial S --vid 1 --pid 2 -v",
            "list serial=S ids=0001:0002 wait=2000ms verbose");
        row("raw --device /dev/hidraw1 0 0 0 0 0 0 0 0 0 0",
            "raw device=/dev/hidraw1 bytes=00:00:00:00:00:00:00:00:00:00");
        // Values in any case.
        row("set --mode SEQ1", "set mode=1");
        row("set --mode Manual --leds All", "set leds=ffffffff mode=0");
        row("watch --until Pressed", "watch until=pressed");
        row("watch --until RELEASED", "watch until=released");
        row("watch --timeout 2.5", "watch timeout=2500ms");
        row("watch --timeout 0.0001 --until pressed", "watch until=pressed timeout=1ms");
        // --json before the command or after it, for every command.
        row("--json set --dry-run", "set dry-run json");
        row("set --json", "set json");
        row("raw --json 0 0 0 0 0 0 0 0 0 0", "raw bytes=00:00:00:00:00:00:00:00:00:00 json");
        row("--json watch", "watch json");
    }
    void parses() {
        QFETCH(QString, args);
        QFETCH(QString, summary);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        QVERIFY2(parsed.options, parsed.err.c_str());
        QCOMPARE(parsed.exit_status, 0);
        QCOMPARE(Summary(*parsed.options), summary);
        QVERIFY(parsed.out.empty());
        QVERIFY(parsed.err.empty());
    }

    void usageErrors_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("message");  // a part of the message
        auto row = [](const char* args, const char* message) {
            QTest::newRow(args) << QString(args) << QString(message);
        };
        row("", "no command given: list, set, raw or watch");
        row("set --red 256", "--red: takes a number from 0 to 255, not '256'");
        row("set --red -1", "--red");
        row("set --green 0x100", "--green: takes a number from 0 to 255");
        row("set --blue ~5", "not ' 5'");
        row("set --intensity 1e2", "--intensity");
        row("set --red 0x", "--red");
        row("set --red", "--red needs a value after it");
        row("set --speed 64", "--speed: takes a number from 0 to 63, not '64'");
        row("set --speed 0x40", "--speed");
        row("set --leds 32", "LED 32 does not exist: the LEDs are 0 to 31");
        row("set --leds 0-32", "LED 32 does not exist");
        row("set --leds 7-0", "runs backwards: write 0-7");
        row("set --leds 1,,2", "is not an LED set");
        row("set --leds 1,", "is not an LED set");
        row("set --leds -3", "is not an LED set");
        row("set --leds 0x1FFFFFFFF", "mask of 1 to 8 hex digits");
        row("set --leds 0xZZ", "mask of 1 to 8 hex digits");
        row("set --leds 0x", "mask of 1 to 8 hex digits");
        row("set --leds some", "is not an LED set");
        row("set --mode seq3", "--mode: is manual, seq1 or seq2, not 'seq3'");
        row("set --mode 1", "--mode");
        row("set extra", "extra");
        row("raw", "raw needs the report's 10 bytes");
        row("raw 00 00 ff ff ff ff 00 00 00", "needs 10 bytes, not 9");
        row("raw 00 00 ff ff ff ff 00 00 00 00 00", "needs 10 bytes, not 11");
        row("raw 0g 00 ff ff ff ff 00 00 00 00", "'0g' is not hex bytes");
        row("raw 000 00 ff ff ff ff 00 00 00", "'000' is not hex bytes");
        row("raw 0x0000 ffffffff00000000", "'0x0000' is not hex bytes");
        row("raw -1 00 ff ff ff ff 00 00 00 00", "-1");
        row("bogus", "");
        row("set --bogus", "--bogus");
        row("list --until pressed", "--until");
        row("--wait -1 list", "--wait");
        row("--wait abc list", "--wait: takes a number of seconds such as 5 or 0.5, not 'abc'");
        row("--wait 1e3 list", "--wait");
        row("--wait 2000000 list", "--wait");
        row("--vid 10000 list", "--vid: takes a hexadecimal ID from 0 to ffff");
        row("--pid xyz list", "--pid");
        row("list --device ''", "the device path is empty");
        row("-q -v list", "--quiet and --verbose exclude each other");
        row("list -v --quiet", "exclude each other");
        row("watch --count 0", "--count: takes a number from 1 up, not '0'");
        row("watch --count many", "--count");
        row("watch --until maybe", "--until: is pressed or released, not 'maybe'");
        row("list set", "set");
        row("set --color ff800",
            "--color: is a colour name (see set --help), RRGGBB or #RRGGBB, "
            "not 'ff800'");
        row("set --color #ff80000", "--color");
        row("set --color 0xff8000", "--color");
        row("set --color gold", "not 'gold'");
        row("set --color ''", "--color");
        row("watch --timeout 0", "--timeout: takes a number of seconds above 0");
        row("watch --timeout -1", "--timeout");
        row("watch --timeout soon", "not 'soon'");
        row("set --timeout 3", "--timeout");
    }

    // The messages that name what is wrong: the word itself, and the nearest right one.
    void messagesNameTheMistake_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("message");  // the whole first line, after "rgb-led-ctl: "
        QTest::addColumn<QString>("help");     // the help the second line points to
        // A mistake after a command points to that command's help, any other to the program's.
        auto row = [](const char* args, const char* message) {
            const QStringList words = QString(args).split(' ');
            // The first command word that is not --device's value.
            qsizetype command = -1;
            for (qsizetype i = 0; i < words.size() && command < 0; ++i) {
                if (QRegularExpression("^(list|set|raw|watch)$").match(words[i]).hasMatch() &&
                    (i == 0 || words[i - 1] != "--device")) {
                    command = i;
                }
            }
            const bool after = command >= 0 && words.size() > command + 1 &&
                               !QString(message).startsWith("stray value") &&
                               !QString(message).contains("is an option of");
            QTest::newRow(args) << QString(args) << QString(message)
                                << (after ? words[command] + " --help" : QString("--help"));
        };
        row("lst", "unknown command 'lst'; did you mean 'list'?");
        row("-v wach --count 1", "unknown command 'wach'; did you mean 'watch'?");
        row("--wait 2 sett", "unknown command 'sett'; did you mean 'set'?");
        row("bogus", "unknown command 'bogus'");
        row("--device /dev/hidraw0 rwa 00", "unknown command 'rwa'; did you mean 'raw'?");
        row("--bogus list", "unknown option '--bogus'");
        row("--verbos list", "unknown option '--verbos'; did you mean '--verbose'?");
        row("help lst",
            "help takes one command, list, set, raw or watch, not 'lst'; did you mean "
            "'list'?");
        row("set --colr ff0000", "unknown option '--colr' for set; did you mean '--color'?");
        row("set --rde 1", "unknown option '--rde' for set; did you mean '--red'?");
        row("set --dryrun", "unknown option '--dryrun' for set; did you mean '--dry-run'?");
        row("set --colour=1 extra", "unknown option '--colour' for set; did you mean '--color'?");
        row("SET", "unknown command 'SET'; did you mean 'set'?");
        row("set --mode SEQ3", "--mode: is manual, seq1 or seq2, not 'SEQ3'");
        // A value before the command: the option it belongs to, and where that goes.
        row("--red 255 set",
            "stray value '255' before the command 'set': --red is an option of set and goes "
            "after it: rgb-led-ctl set --red 255");
        row("-v 3 set", "stray value '3' before the command 'set': -v takes no value");
        row("-q 1 list", "stray value '1' before the command 'list': -q takes no value");
        row("255 set", "stray value '255' before the command 'set'");
        row("--red 255",
            "'255' is no command: --red is an option of set and goes after it: "
            "rgb-led-ctl set --red 255");
        row("--dry-run x",
            "'x' is no command: --dry-run is an option of set or raw and goes "
            "after the command");
        row("-v 255", "unknown command '255'");
        row("--wait 2 7 watch", "stray value '7' before the command 'watch'");
        row("--count 3 set",
            "stray value '3' before the command 'set': --count is an option of watch, not of set");
        row("--dry-run set",
            "'--dry-run' is an option of set and goes after it: rgb-led-ctl set "
            "--dry-run");
        row("--speed=4 set",
            "'--speed' is an option of set and goes after it: rgb-led-ctl set --speed=4");
        row("set extra --bogus", "unknown option '--bogus' for set");
        row("watch --jsn", "unknown option '--jsn' for watch; did you mean '--json'?");
        row("list --sreial A1", "unknown option '--sreial' for list; did you mean '--serial'?");
        row("set extra", "unexpected argument 'extra'");
        row("list set", "one command at a time: 'set' follows 'list'");
        row("--device list",
            "--device: takes a hidraw node such as /dev/hidraw0, not the "
            "command 'list'");
        row("--device watch watch",
            "--device: takes a hidraw node such as /dev/hidraw0, not the "
            "command 'watch'");
        row("set --device=raw",
            "--device: takes a hidraw node such as /dev/hidraw0, not the "
            "command 'raw'");
        row("--serial '' list", "--serial: the serial is empty");
        // After "--" every word is a value, "--json" too: the error is told as text.
        row("set --red 300 -- --json", "--red: takes a number from 0 to 255, not '300'");
        row("raw -- --json", "HEX: '--json' is not hex bytes (such as 00, 0xff or 00ff10)");
    }
    void messagesNameTheMistake() {
        QFETCH(QString, args);
        QFETCH(QString, message);
        QFETCH(QString, help);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exit_status, 2);
        const QString err = QString::fromStdString(parsed.err);
        QCOMPARE(err.section('\n', 0, 0), "rgb-led-ctl: " + message);
        QCOMPARE(err.section('\n', 1), "Try 'rgb-led-ctl " + help + "'.\n");
    }
    void usageErrors() {
        QFETCH(QString, args);
        QFETCH(QString, message);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exit_status, 2);
        QVERIFY(parsed.out.empty());
        const QString err = QString::fromStdString(parsed.err);
        QVERIFY2(err.startsWith("rgb-led-ctl: "), qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(err.contains("--help"), qPrintable(err));
    }

    // With --json, wherever it stands, a usage error is one JSON object on standard error.
    void usageErrorsAsJson_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << "--json set --red 300"
                               << "--red: takes a number from 0 to 255, not '300'";
        QTest::newRow("after the command") << "set --json --bogus"
                                           << "unknown option '--bogus' for set";
        QTest::newRow("command") << "--json lst" << "unknown command 'lst'; did you mean 'list'?";
        QTest::newRow("stray value") << "--json --red 1 set"
                                     << "stray value '1' before the command 'set': --red is an "
                                        "option of set and goes after it: rgb-led-ctl set --red 1";
        QTest::newRow("watch") << "watch --json --until maybe"
                               << "--until: is pressed or released, not 'maybe'";
    }
    void usageErrorsAsJson() {
        QFETCH(QString, args);
        QFETCH(QString, error);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exit_status, 2);
        QVERIFY(parsed.out.empty());
        const QString err = QString::fromStdString(parsed.err);
        QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, qPrintable(err));
        QJsonParseError parse_error{};
        const QJsonObject object = QJsonDocument::fromJson(err.toUtf8(), &parse_error).object();
        QCOMPARE(parse_error.error, QJsonParseError::NoError);
        QCOMPARE(object.keys(), (QStringList{"error", "exit_status"}));
        QCOMPARE(object["error"].toString(), error);
        QCOMPARE(object["exit_status"].toInt(), 2);
    }

    void helpListsCommandsAndEveryExitStatus() {
        const ctl::ParsedCommandLine parsed = ParseCommandLine({"--help"});
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exit_status, 0);
        const QString help = QString::fromStdString(parsed.out);
        for (const char* expected : {"list",
                                     "set",
                                     "raw",
                                     "watch",
                                     "--device PATH",
                                     "--serial SERIAL",
                                     "--wait SECONDS",
                                     "-q,--quiet",
                                     "-v,--verbose",
                                     "--version",
                                     "  0  done",
                                     "  2  usage error",
                                     "  3  no matching board",
                                     "  4  a board was found, but there is no permission",
                                     "60-rgb-led-demo.rules",
                                     "plugdev",
                                     "  5  opening or writing failed",
                                     "  6  watch --timeout ran out",
                                     "no such file, no hidraw node, or another device",
                                     "--json",
                                     "\"exit_status\": N",
                                     "rgb-led-ctl watch --until pressed --timeout 30",
                                     "--color orange"}) {
            QVERIFY2(help.contains(expected), expected);
        }
    }

    void subcommandHelp_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("set") << "set --help"
                             << QStringList{"--leds LEDS",
                                            "--red N",
                                            "--intensity N",
                                            "--mode MODE",
                                            "--speed N",
                                            "--dry-run",
                                            "--mode seq1 --speed 40 keeps both",
                                            "0x0000FFFF",
                                            "--color COLOR",
                                            "#RRGGBB",
                                            "orange   ff8000",
                                            "purple   8000ff",
                                            "--red, --green and --blue win over the colour's",
                                            "--json"};
        QTest::newRow("raw") << "raw --help" << QStringList{"HEX", "--dry-run", "--json"};
        QTest::newRow("watch") << "watch -h"
                               << QStringList{"--json",
                                              "--count N",
                                              "--until STATE",
                                              "--timeout SECONDS",
                                              "exit status 6",
                                              "detached",
                                              "or 6 when --count or --until"};
        QTest::newRow("list") << "list --help" << QStringList{"--json", "not claimed"};
    }
    void subcommandHelp() {
        QFETCH(QString, args);
        QFETCH(QStringList, expected);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        QCOMPARE(parsed.exit_status, 0);
        QVERIFY(!parsed.options);
        for (const QString& text : expected) {
            QVERIFY2(QString::fromStdString(parsed.out).contains(text), qPrintable(text));
        }
    }

    // Every text the parser's library would word itself is in this program's words: its
    // errors, its help's headings and its help flag.
    void noLibraryWordings_data() {
        QTest::addColumn<QString>("args");
        for (const char* args : {"",
                                 "set --red",
                                 "set --leds",
                                 "--wait",
                                 "raw",
                                 "set --json=2",
                                 "list --vid",
                                 "watch --count",
                                 "set --bogus",
                                 "--bogus list",
                                 "list set",
                                 "set extra",
                                 "help",
                                 "help set",
                                 "help raw",
                                 "--help",
                                 "--help-all",
                                 "set --help",
                                 "raw --help",
                                 "watch --help",
                                 "list --help",
                                 "set --leds 1 --leds 2 --dry-run",
                                 "-h"}) {
            QTest::newRow(*args ? args : "(nothing)") << QString(args);
        }
    }
    void noLibraryWordings() {
        QFETCH(QString, args);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        const QString text = QString::fromStdString(parsed.out + parsed.err);
        for (const char* library : {
                 "required",
                 "At Most",
                 "At least",
                 "received",
                 "ubcommand",
                 "Positionals",
                 "REQUIRED",
                 "help message",
                 "not expected",
                 "following argument",
                 "Run with --help",
                 "Excludes",
                 "Needs:",
                 "flag override",
                 "Could not convert",
                 "Option Group",
                 "is not valid",
             }) {
            QVERIFY2(!text.contains(QLatin1String(library)),
                     qPrintable(QStringLiteral("'%1' in: %2").arg(library, text)));
        }
        // The library's names of value types after an option.
        const QRegularExpression type_name("--[a-z-]+ (TEXT|INT|UINT|FLOAT)\\b");
        QVERIFY2(!text.contains(type_name), qPrintable(text));
    }

    // help and help COMMAND are --help and COMMAND --help.
    void helpCommand_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("same_as");
        QTest::newRow("help") << "help" << "--help";
        QTest::newRow("help set") << "help set" << "set --help";
        QTest::newRow("help watch") << "help watch" << "watch --help";
        QTest::newRow("options first") << "--json help list" << "list --help";
    }
    void helpCommand() {
        QFETCH(QString, args);
        QFETCH(QString, same_as);
        const ctl::ParsedCommandLine parsed = ParseCommandLine(Args(args));
        const ctl::ParsedCommandLine expected = ParseCommandLine(Args(same_as));
        QCOMPARE(parsed.exit_status, 0);
        QVERIFY(!parsed.out.empty());
        QCOMPARE(parsed.out, expected.out);
    }

    // Each command's help lists the options that choose the board, which work after it too.
    void commandHelpListsTheBoardOptions_data() {
        QTest::addColumn<QString>("command");
        for (const char* command : {"list", "set", "raw", "watch"}) {
            QTest::newRow(command) << QString(command);
        }
    }
    void commandHelpListsTheBoardOptions() {
        QFETCH(QString, command);
        const QString help =
            QString::fromStdString(ParseCommandLine({command.toStdString(), "--help"}).out);
        for (const char* option :
             {"--device PATH", "--serial SERIAL", "--wait SECONDS", "-q,--quiet", "-v,--verbose"}) {
            QVERIFY2(help.contains(QLatin1String(option)), option);
        }
    }

    void versionIsTheProjectVersion() {
        const ctl::ParsedCommandLine parsed = ParseCommandLine({"--version"});
        QCOMPARE(parsed.exit_status, 0);
        QCOMPARE(QString::fromStdString(parsed.out),
                 QString("rgb-led-ctl " RGB_PROJECT_VERSION "\n"));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
