// SPDX-License-Identifier: MIT
// The window's controls driven with real mouse and keyboard events: labels, report, writes.
#include <QRadioButton>
#include <map>

#include "window_fixture.h"

namespace {

/// Points on the 85 x 85 knob, 30 px from its centre, and the position a press there picks:
/// 0 lies 20 degrees left of straight down, and positions run clockwise over 320 degrees to 63.
QPoint KnobPoint(int position) {
    static const std::map<int, QPoint> kPoints = {
        {0, {32, 71}},  {1, {30, 70}},  {2, {27, 68}},  {5, {21, 64}},  {31, {41, 13}},
        {32, {44, 13}}, {33, {46, 13}}, {62, {55, 70}}, {63, {53, 71}},
    };
    return kPoints.at(position);
}

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ClaimedWindowFixture> fixture;

    ClaimedWindowFixture& F() { return *fixture; }

private slots:
    void init() {
        fixture = std::make_unique<ClaimedWindowFixture>();
        QCOMPARE(F().Writes(), std::size_t{1});
    }
    void cleanup() { fixture.reset(); }

    void sliderKeys_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("green up to 10") << "trbGreen"
                                        << "lblG" << int(Qt::Key_Up) << 10 << "0x0A"
                                        << QByteArray("00 00 ff ff ff ff 00 0a 00 00");
        QTest::newRow("red to the top") << "trbRed"
                                        << "lblR" << int(Qt::Key_End) << 1 << "0xFF"
                                        << QByteArray("00 00 ff ff ff ff ff 00 00 00");
        QTest::newRow("blue page up") << "trbBlue"
                                      << "lblB" << int(Qt::Key_PageUp) << 1 << "0x10"
                                      << QByteArray("00 00 ff ff ff ff 00 00 10 00");
        QTest::newRow("intensity 127") << "trbIntensity"
                                       << "lblI" << int(Qt::Key_Up) << 127 << "0x7F"
                                       << QByteArray("00 00 ff ff ff ff 00 00 00 7f");
    }
    void sliderKeys() {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, caption);
        QFETCH(QByteArray, report);
        auto* widget = F().Find<QSlider>(slider.toLatin1().constData());
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(widget, Qt::Key(key));
            QVERIFY(F().WritesDone());  // one write per change while the board keeps up
        }
        QCOMPARE(F().Text(label.toLatin1().constData()), caption);
        QCOMPARE(Hex(F().window->Report()), report);
        QCOMPARE(F().LastWrite(), report);
        QCOMPARE(F().Writes(), std::size_t(1 + presses));
    }

    void sliderMouseDragWritesOncePerPosition() {
        auto* slider = F().Find<QSlider>("trbRed");
        QList<int> positions;
        connect(slider, &QSlider::valueChanged, this, [&](int p) { positions << p; });
        const int x = slider->width() / 2;
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() - 8));
        for (int y = slider->height() - 8; y >= 0; y -= 4) {
            QTest::mouseMove(slider, QPoint(x, y));
            QVERIFY(F().WritesDone());
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, 0));
        QCOMPARE(slider->value(), 255);
        QCOMPARE(F().Text("lblR"), QStringLiteral("0xFF"));
        QCOMPARE(F().LastWrite(), QByteArray("00 00 ff ff ff ff ff 00 00 00"));
        QVERIFY(positions.size() > 1);
        QCOMPARE(F().Writes(), std::size_t(1 + positions.size()));
    }

    void ledBoxSwitchesItsBit() {
        QTest::mouseClick(F().window->LedBox(9), Qt::LeftButton);
        QVERIFY(!F().window->LedBox(9)->isChecked());
        QCOMPARE(F().LastWrite(), QByteArray("00 00 ff fd ff ff 00 00 00 00"));
        QCOMPARE(F().Writes(), std::size_t{2});
        QTest::mouseClick(F().window->LedBox(9), Qt::LeftButton);
        QCOMPARE(F().LastWrite(), QByteArray("00 00 ff ff ff ff 00 00 00 00"));
        F().window->LedBox(31)->setFocus();
        QTest::keyClick(F().window->LedBox(31), Qt::Key_Space);
        QCOMPARE(F().LastWrite(), QByteArray("00 00 ff ff ff 7f 00 00 00 00"));
        QCOMPARE(F().Writes(), std::size_t{4});
    }

    void modeChoiceAndKnob() {
        auto* knob = F().Find("whlSpeed");
        QVERIFY(knob->isHidden());
        QTest::mouseClick(F().Find("rdgSequenceItem2"), Qt::LeftButton);
        QVERIFY(knob->isVisible());
        QCOMPARE(F().window->Report().ControlByte(), 0x02);
        QCOMPARE(F().Writes(), std::size_t{1});  // choosing a mode writes nothing

        QTest::mouseClick(knob, Qt::LeftButton, {}, KnobPoint(32));
        QCOMPARE(F().Text("lblSpeed"), QStringLiteral("50 %"));
        QCOMPARE(F().window->Report().ControlByte(), 0x82);
        QCOMPARE(F().Writes(), std::size_t{2});

        QTest::mouseClick(F().Find("rdgSequenceItem1"), Qt::LeftButton);
        QCOMPARE(F().window->Report().ControlByte(), 0x01);
        QCOMPARE(F().Text("lblSpeed"), QStringLiteral("50 %"));
        QCOMPARE(F().Writes(), std::size_t{2});

        QTest::mouseClick(knob, Qt::LeftButton, {}, KnobPoint(33));
        QCOMPARE(F().window->Report().ControlByte(), 0x85);
        QCOMPARE(F().Text("lblSpeed"), QStringLiteral("52 %"));
        QCOMPARE(F().Writes(), std::size_t{3});
        QCOMPARE(F().LastWrite(), QByteArray("00 85 ff ff ff ff 00 00 00 00"));

        QTest::mouseClick(F().Find("rdgSequenceItem0"), Qt::LeftButton);
        QCOMPARE(F().window->Report().ControlByte(), 0x00);
        QVERIFY(knob->isHidden());
        QCOMPARE(F().Writes(), std::size_t{3});
    }

    void speedLabel_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption");
        for (const auto& [s, text] : std::initializer_list<std::pair<int, const char*>>{
                 {0, "0 %"}, {1, "1 %"}, {2, "3 %"}, {31, "49 %"}, {62, "98 %"}, {63, "100 %"}}) {
            QTest::addRow("%d", s) << s << QString::fromLatin1(text);
        }
    }
    void speedLabel() {
        QFETCH(int, position);
        QFETCH(QString, caption);
        QTest::mouseClick(F().Find("rdgSequenceItem1"), Qt::LeftButton);
        auto* knob = F().Find("whlSpeed");
        QTest::mouseClick(knob, Qt::LeftButton, {}, KnobPoint(position == 0 ? 5 : 0));
        QTest::mouseClick(knob, Qt::LeftButton, {}, KnobPoint(position));
        QCOMPARE(F().Text("lblSpeed"), caption);
        QCOMPARE(F().window->Report().Speed(), position);
        QCOMPARE(F().window->Report().Mode(), 1);
    }

    void autoSendOffWritesOnlyOnSend() {
        auto* automatic = F().Find<QCheckBox>("chbAuto");
        QTest::mouseClick(automatic, Qt::LeftButton);
        QCOMPARE(automatic->text(),
                 QStringLiteral("Send &update when \"Send Messages\" is pressed"));
        QTest::keyClick(F().Find("trbRed"), Qt::Key_PageUp);
        QTest::mouseClick(F().window->LedBox(0), Qt::LeftButton);
        QCOMPARE(F().Writes(), std::size_t{1});
        QTest::mouseClick(F().Find("btnSend"), Qt::LeftButton);
        QCOMPARE(F().Writes(), std::size_t{2});
        QCOMPARE(F().LastWrite(), QByteArray("00 00 fe ff ff ff 10 00 00 00"));
        QTest::mouseClick(automatic, Qt::LeftButton);
        QCOMPARE(automatic->text(), QStringLiteral("Send &update when a control is changed"));
        QCOMPARE(F().Writes(), std::size_t{2});
        QTest::mouseClick(F().Find("btnSend"), Qt::LeftButton);
        QCOMPARE(F().Writes(), std::size_t{3});
    }

    void statusAndEnablingFollowTheBoard() {
        const char* const board_controls[] = {"btnSend",      "trbRed",      "trbGreen", "trbBlue",
                                              "trbIntensity", "rdgSequence", "whlSpeed"};
        const auto expect_enabled = [&](bool enabled) {
            for (int n = 0; n < TfrmMain::kLedCount; ++n) {
                QCOMPARE(F().window->LedBox(n)->isEnabled(), enabled);
            }
            for (const char* name : board_controls) {
                QVERIFY2(F().Find(name)->isEnabled() == enabled, name);
            }
            QVERIFY(F().Find("chbAuto")->isEnabled());
        };
        auto* bar = F().Find<QLabel>("lblHIDstatus");
        expect_enabled(true);
        QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board Detected"));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0x00, 0x80, 0x00));

        F().backend.PushInput(F().board, {0, 0});
        QTRY_COMPARE(F().Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
        F().backend.Unplug(F().board);
        F().DevicesChanged();
        expect_enabled(false);
        QCOMPARE(bar->text(), QStringLiteral(" RGB Demo Board not Detected"));
        QCOMPARE(WindowFixture::PixelOf(bar, {bar->width() - 3, 9}), QColor(0xFF, 0x00, 0x00));
        QCOMPARE(F().Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
        QTest::mouseClick(F().Find("btnSend"), Qt::LeftButton);
        QCOMPARE(F().backend.AllWrites().size(), std::size_t{1});
    }

    void switchLabelColoursSwap() {
        auto* label = F().Find<QLabel>("lblButtonStatus");
        const QPoint corner(3, 3);
        QCOMPARE(WindowFixture::PixelOf(label, corner), QColor(0xFF, 0xFB, 0xF0));
        for (const std::uint8_t state : {1, 0, 1}) {
            F().backend.PushInput(F().board, {0, state});
            const bool pressed = state == 0;
            QTRY_COMPARE(label->text(), pressed ? QStringLiteral("SW5 Pressed")
                                                : QStringLiteral("SW5 Not Pressed"));
            QCOMPARE(WindowFixture::PixelOf(label, corner),
                     pressed ? QColor(0xFF, 0x00, 0x00) : QColor(0xFF, 0xFB, 0xF0));
            QCOMPARE(label->palette().color(QPalette::WindowText),
                     pressed ? QColor(0xFF, 0xFB, 0xF0) : QColor(0x00, 0x00, 0x80));
        }
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
