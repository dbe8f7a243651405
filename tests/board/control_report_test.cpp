// SPDX-License-Identifier: MIT
#include "board/control_report.h"

#include <QtTest>

using board::Channel;
using board::ControlReport;

namespace {

QByteArray Hex(const ControlReport& report) {
    const auto& bytes = report.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex(' ');
}

ControlReport Defaults() {
    ControlReport report;
    report.SetLedMask(0xFFFFFFFF);
    return report;
}

}  // namespace

using Steps = QList<QPair<char, int>>;  // 'm' = SetMode, 's' = SetSpeed

class ControlReportTest : public QObject {
    Q_OBJECT
private slots:
    void startsZeroed() {
        QCOMPARE(Hex(ControlReport{}), QByteArray("00 00 00 00 00 00 00 00 00 00"));
    }

    void defaultsOnTheWire() {
        QCOMPARE(Hex(Defaults()), QByteArray("00 00 ff ff ff ff 00 00 00 00"));
    }

    void setLed_data() {
        QTest::addColumn<int>("led");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("clear LED0") << 0 << false << 0xFFFFFFFFu << 0xFFFFFFFEu
                                    << QByteArray("00 00 fe ff ff ff 00 00 00 00");
        QTest::newRow("clear LED31") << 31 << false << 0xFFFFFFFFu << 0x7FFFFFFFu
                                     << QByteArray("00 00 ff ff ff 7f 00 00 00 00");
        QTest::newRow("clear LED9") << 9 << false << 0xFFFFFFFFu << 0xFFFFFDFFu
                                    << QByteArray("00 00 ff fd ff ff 00 00 00 00");
        QTest::newRow("set LED16")
            << 16 << true << 0u << 0x00010000u << QByteArray("00 00 00 00 01 00 00 00 00 00");
        QTest::newRow("set lit LED is idempotent") << 5 << true << 0xFFFFFFFFu << 0xFFFFFFFFu
                                                   << QByteArray("00 00 ff ff ff ff 00 00 00 00");
        QTest::newRow("clear clear LED unchanged")
            << 3 << false << 0u << 0u << QByteArray("00 00 00 00 00 00 00 00 00 00");
        QTest::newRow("LED 32 wraps to LED0") << 32 << false << 0xFFFFFFFFu << 0xFFFFFFFEu
                                              << QByteArray("00 00 fe ff ff ff 00 00 00 00");
    }
    void setLed() {
        QFETCH(int, led);
        QFETCH(bool, lit);
        QFETCH(quint32, start);
        QFETCH(quint32, mask);
        QFETCH(QByteArray, wire);
        ControlReport report;
        report.SetLedMask(start);
        report.SetLed(led, lit);
        report.SetLed(led, lit);
        QCOMPARE(report.LedMask(), mask);
        QCOMPARE(Hex(report), wire);
    }

    void modeAndSpeed_data() {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("controlByte");
        QTest::newRow("speed 63 in mode 1") << Steps{{'m', 1}, {'s', 63}} << 0xFD;
        QTest::newRow("then mode 2 drops the speed")
            << Steps{{'m', 1}, {'s', 63}, {'m', 2}} << 0x02;
        QTest::newRow("speed 0 in mode 2") << Steps{{'m', 2}, {'s', 0}} << 0x02;
        QTest::newRow("speed 1 in mode 0") << Steps{{'m', 0}, {'s', 1}} << 0x04;
        QTest::newRow("speed keeps the mode") << Steps{{'m', 2}, {'s', 5}, {'s', 33}} << 0x86;
        QTest::newRow("sequence 1 at knob 32 then 33")
            << Steps{{'s', 32}, {'m', 1}, {'s', 33}} << 0x85;
        QTest::newRow("speed above 63 keeps low 6 bits") << Steps{{'m', 1}, {'s', 64}} << 0x01;
    }
    void modeAndSpeed() {
        QFETCH(Steps, steps);
        QFETCH(int, controlByte);
        ControlReport report = Defaults();
        for (const auto& [op, value] : steps) {
            op == 'm' ? report.SetMode(value) : report.SetSpeed(value);
        }
        QCOMPARE(int(report.ControlByte()), controlByte);
        QCOMPARE(report.Mode(), controlByte & 3);
        QCOMPARE(report.Speed(), controlByte >> 2);
        QCOMPARE(report.LedMask(), 0xFFFFFFFFu);
    }

    void levels_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("byte");
        QTest::newRow("red 255") << int(Channel::Red) << 255 << 6 << 0xFF;
        QTest::newRow("green 10") << int(Channel::Green) << 10 << 7 << 0x0A;
        QTest::newRow("blue 0") << int(Channel::Blue) << 0 << 8 << 0x00;
        QTest::newRow("intensity 127") << int(Channel::Intensity) << 127 << 9 << 0x7F;
        QTest::newRow("low 8 bits of 256") << int(Channel::Red) << 256 << 6 << 0x00;
    }
    void levels() {
        QFETCH(int, channel);
        QFETCH(int, value);
        QFETCH(int, offset);
        QFETCH(int, byte);
        ControlReport report = Defaults();
        report.SetLevel(Channel::Red, 0x11);
        report.SetLevel(Channel::Green, 0x22);
        report.SetLevel(Channel::Blue, 0x33);
        report.SetLevel(Channel::Intensity, 0x44);
        ControlReport before = report;
        report.SetLevel(static_cast<Channel>(channel), value);
        QCOMPARE(int(report.bytes()[offset]), byte);
        for (int i = 0; i < 10; ++i) {
            if (i != offset) {
                QCOMPARE(report.bytes()[i], before.bytes()[i]);
            }
        }
    }

    void switchReport_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("expected");  // -1 = no state, 0 = not pressed, 1 = pressed
        QTest::newRow("0x00 pressed") << QByteArray("\x00", 1) << 1;
        QTest::newRow("0x01 not pressed") << QByteArray("\x01") << 0;
        QTest::newRow("0x80 not pressed") << QByteArray("\x80") << 0;
        QTest::newRow("0xFF not pressed") << QByteArray("\xFF") << 0;
        QTest::newRow("later bytes ignored") << QByteArray("\x00\xFF\xFF", 3) << 1;
        QTest::newRow("no data byte") << QByteArray() << -1;
    }
    void switchReport() {
        QFETCH(QByteArray, data);
        QFETCH(int, expected);
        const auto state = board::DecodeSwitchReport(
            reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
        const int got = !state ? -1 : (*state == board::SwitchState::Pressed ? 1 : 0);
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(ControlReportTest)
#include "control_report_test.moc"
