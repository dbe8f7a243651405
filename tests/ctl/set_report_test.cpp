// SPDX-License-Identifier: MIT
// `rgb-led-ctl set` against the window: for the same settings, made in the window with its
// controls and given to the tool on its command line, the board receives the same 10 bytes.
#include "tools/ctl/set_report.h"

#include <QRadioButton>
#include <QtTest>

#include "tests/ui/window_fixture.h"
#include "tools/ctl/command_line.h"
#include "ui/widgets/speed_knob.h"

namespace {

/// Settings as a user makes them in the window and as they are given to the tool.
struct Settings {
    std::optional<std::uint32_t> leds;
    std::optional<int> red, green, blue, intensity;
    std::optional<int> mode;
    std::optional<int> speed;
};

/// Makes @p s in the window with its controls, in the order the tool's help gives (LED
/// boxes, sliders, mode, knob), then presses Send; returns what the board received.
QByteArray SentByWindow(const Settings& s) {
    WindowFixture f;
    const std::string board = f.PlugBoard();
    f.Start();
    if (s.leds) {
        for (int n = 0; n < TfrmMain::kLedCount; ++n) {
            QCheckBox* box = f.window->LedBox(n);
            if (box->isChecked() != bool((*s.leds >> n) & 1U)) box->click();
        }
    }
    const std::pair<const char*, const std::optional<int>&> sliders[] = {
        {"trbRed", s.red},
        {"trbGreen", s.green},
        {"trbBlue", s.blue},
        {"trbIntensity", s.intensity}};
    for (const auto& [name, value] : sliders) {
        if (value) f.Find<QSlider>(name)->setValue(*value);
    }
    // The tool lights a level given without an intensity at full intensity: so does the user.
    if (!s.intensity && (s.red || s.green || s.blue)) {
        f.Find<QSlider>("trbIntensity")->setValue(255);
    }
    if (s.mode) {
        f.Find<QRadioButton>(qPrintable(QString("rdgSequenceItem%1").arg(*s.mode)))->click();
    }
    if (s.speed) f.Find<SpeedKnob>("whlSpeed")->setValue(*s.speed);
    QTest::mouseClick(f.Find("btnSend"), Qt::LeftButton);
    if (!f.WritesDone()) return "the writes did not finish";
    const auto writes = f.backend.Writes(board);
    return writes.empty() ? QByteArray("nothing written") : Hex(writes.back());
}

/// The tool's command line for @p s.
std::vector<std::string> SetArguments(const Settings& s) {
    std::vector<std::string> args{"set"};
    auto add = [&args](const char* option, const std::string& value) {
        args.push_back(option);
        args.push_back(value);
    };
    if (s.leds) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%08X", *s.leds);
        add("--leds", mask);
    }
    const std::pair<const char*, const std::optional<int>&> levels[] = {
        {"--red", s.red}, {"--green", s.green}, {"--blue", s.blue}, {"--intensity", s.intensity}};
    for (const auto& [option, value] : levels) {
        if (value) add(option, std::to_string(*value));
    }
    if (s.mode) add("--mode", *s.mode == 0 ? "manual" : *s.mode == 1 ? "seq1" : "seq2");
    if (s.speed) add("--speed", std::to_string(*s.speed));
    return args;
}

QByteArray BuiltByTool(const Settings& s) {
    const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(SetArguments(s));
    if (!parsed.options) return QByteArray("usage error: ") + parsed.err.c_str();
    return Hex(ctl::BuildSetReport(parsed.options->settings));
}

}  // namespace

Q_DECLARE_METATYPE(Settings)

class SetReportTest : public QObject {
    Q_OBJECT
private slots:
    void sameBytesAsTheWindow_data() {
        QTest::addColumn<Settings>("settings");
        QTest::newRow("nothing: the start-up report") << Settings{};
        QTest::newRow("LEDs 0-7 red at full intensity")
            << Settings{0x000000FFu, 255, {}, {}, 255, {}, {}};
        QTest::newRow("sequence 2 at half speed") << Settings{{}, {}, {}, {}, {}, 2, 32};
        QTest::newRow("sequence 1 alone has speed 0") << Settings{{}, {}, {}, {}, {}, 1, {}};
        QTest::newRow("speed in manual mode") << Settings{{}, {}, {}, {}, {}, {}, 40};
        QTest::newRow("manual chosen, top speed") << Settings{{}, {}, {}, {}, {}, 0, 63};
        QTest::newRow("no LEDs, every level") << Settings{0u, 1, 2, 3, 4, {}, {}};
        QTest::newRow("end LEDs, sequence 1 at 40")
            << Settings{0x80000001u, 0, 10, 128, 200, 1, 40};
        QTest::newRow("all LEDs said outright") << Settings{0xFFFFFFFFu, {}, {}, 255, {}, 2, 1};
    }
    void sameBytesAsTheWindow() {
        QFETCH(Settings, settings);
        QCOMPARE(BuiltByTool(settings), SentByWindow(settings));
    }

    // --color sets the three channels; --red, --green and --blue win over its channel,
    // whichever comes first; the intensity stays apart, full (ff) unless given.
    void colorAndChannels_data() {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QByteArray>("bytes");
        auto row = [](const char* args, const char* bytes) {
            QTest::newRow(args) << QString(args) << QByteArray(bytes);
        };
        row("--color orange", "00 00 ff ff ff ff ff 80 00 ff");
        row("--color #00FF7f --intensity 9", "00 00 ff ff ff ff 00 ff 7f 09");
        row("--color white --blue 0", "00 00 ff ff ff ff ff ff 00 ff");
        row("--blue 0 --color white", "00 00 ff ff ff ff ff ff 00 ff");
        row("--red 1 --green 2 --color 808080", "00 00 ff ff ff ff 01 02 80 ff");
        row("--color Cyan --red 0x10 --green 0 --blue 3", "00 00 ff ff ff ff 10 00 03 ff");
        row("--green 5", "00 00 ff ff ff ff 00 05 00 ff");
        row("--color red --intensity 0", "00 00 ff ff ff ff ff 00 00 00");
    }
    void colorAndChannels() {
        QFETCH(QString, args);
        QFETCH(QByteArray, bytes);
        std::vector<std::string> argv{"set"};
        for (const QString& word : args.split(' ')) argv.push_back(word.toStdString());
        const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(argv);
        QVERIFY2(parsed.options, parsed.err.c_str());
        QCOMPARE(Hex(ctl::BuildSetReport(parsed.options->settings)), bytes);
    }
};

QTEST_MAIN(SetReportTest)
#include "set_report_test.moc"
