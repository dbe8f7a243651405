// SPDX-License-Identifier: MIT
// The window behind its endpoint: a client's report lands on the controls and reaches the board
// once; reports the controls cannot show are refused; watchers see the board's input reports;
// RAISE shows the window; the endpoint is there exactly while the window has the board open.
#include <QRadioButton>
#include <QtTest>

#include "endpoint/panel_client.h"
#include "endpoint/panel_protocol.h"
#include "tests/endpoint/raw_client.h"
#include "tests/ui/window_fixture.h"
#include "ui/panel_endpoint_link.h"
#include "ui/widgets/speed_knob.h"

using endpoint::PanelClient;
using endpoint_tests::OffLoop;

namespace {

board::ControlReport::Bytes BytesOf(const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    board::ControlReport::Bytes report{};
    std::copy(bytes.begin(), bytes.end(), report.begin());
    return report;
}

/// Sends @p reports through the endpoint of the board at @p node, one after another; the
/// answers, "OK" or "<code> <text>", one a line.
QStringList SendThroughPanel(const std::string& node, const QList<QByteArray>& reports) {
    return OffLoop([&] {
        QStringList answers;
        auto client = PanelClient::Connect(node);
        if (client == nullptr) return QStringList{QStringLiteral("no panel")};
        for (const QByteArray& hex : reports) {
            const auto answer = client->Write(BytesOf(hex));
            answers << (answer.ok ? QStringLiteral("OK")
                                  : QString::fromStdString(answer.code + ' ' + answer.text));
        }
        return answers;
    });
}

bool PanelServes(const std::string& node) {
    return OffLoop([&] { return PanelClient::Connect(node) != nullptr; });
}

}  // namespace

class WindowEndpointTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ClaimedWindowFixture> f;

    void SetAutoSend(bool on) {
        auto* automatic = f->Find<QCheckBox>("chbAuto");
        if (automatic->isChecked() != on) automatic->click();
    }

private slots:
    void init() {
        f = std::make_unique<ClaimedWindowFixture>();
        f->window->ServePanelEndpoint();
    }
    void cleanup() { f.reset(); }

    void reports_go_onto_the_controls_data() {
        QTest::addColumn<bool>("auto_send");
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QStringList>("labels");  // lblR lblG lblB lblI lblSpeed
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<quint32>("leds");
        QTest::newRow("levels, auto-send on")
            << true << QList<QByteArray>{"0000ffffffffc80a7fff"}
            << QStringList{"0xC8", "0x0A", "0x7F", "0xFF", "0 %"} << 0 << 0 << 0xFFFFFFFFu;
        QTest::newRow("levels, auto-send off")
            << false << QList<QByteArray>{"0000ffffffffc80a7fff"}
            << QStringList{"0xC8", "0x0A", "0x7F", "0xFF", "0 %"} << 0 << 0 << 0xFFFFFFFFu;
        QTest::newRow("sequence 1, speed 33, some LEDs")
            << false << QList<QByteArray>{"0085fe00ff8001020304"}
            << QStringList{"0x01", "0x02", "0x03", "0x04", "52 %"} << 1 << 33 << 0x80FF00FEu;
        // The knob is at 33 already when the second report chooses another mode: the speed
        // stays, though choosing a mode clears it in the report.
        QTest::newRow("mode changes, speed stays")
            << false << QList<QByteArray>{"0085ffffffff00000000", "0086ffffffff00000000"}
            << QStringList{"0x00", "0x00", "0x00", "0x00", "52 %"} << 2 << 33 << 0xFFFFFFFFu;
        QTest::newRow("back to manual, with a speed")
            << true << QList<QByteArray>{"00fdffffffff00000000", "00fcffffffff00000000"}
            << QStringList{"0x00", "0x00", "0x00", "0x00", "100 %"} << 0 << 63 << 0xFFFFFFFFu;
    }
    void reports_go_onto_the_controls() {
        QFETCH(bool, auto_send);
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QStringList, labels);
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(quint32, leds);
        SetAutoSend(auto_send);
        const std::size_t before = f->Writes();
        QStringList oks;
        for (qsizetype i = 0; i < reports.size(); ++i) oks << QStringLiteral("OK");
        QCOMPARE(SendThroughPanel(f->board, reports), oks);

        // Each report reached the board once, as it was sent.
        const std::vector<fakes::Report> writes = f->WrittenTo(f->board);
        QCOMPARE(writes.size(), before + std::size_t(reports.size()));
        for (qsizetype i = 0; i < reports.size(); ++i) {
            QCOMPARE(Hex(writes[before + std::size_t(i)]),
                     QByteArray::fromHex(reports[i]).toHex(' '));
        }
        QCOMPARE(Hex(f->window->Report()), QByteArray::fromHex(reports.back()).toHex(' '));

        // The controls show it.
        const QStringList shown{f->Text("lblR"), f->Text("lblG"), f->Text("lblB"), f->Text("lblI"),
                                f->Text("lblSpeed")};
        QCOMPARE(shown, labels);
        const QByteArray last = QByteArray::fromHex(reports.back());
        const char* sliders[] = {"trbRed", "trbGreen", "trbBlue", "trbIntensity"};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(f->Find<QSlider>(sliders[k])->value(), int(std::uint8_t(last[6 + k])));
        }
        const char* items[] = {"rdgSequenceItem0", "rdgSequenceItem1", "rdgSequenceItem2"};
        QVERIFY(f->Find<QRadioButton>(items[mode])->isChecked());
        QCOMPARE(f->Find<SpeedKnob>("whlSpeed")->value(), speed);
        QCOMPARE(f->Find<SpeedKnob>("whlSpeed")->isVisibleTo(f->window.get()), mode != 0);
        for (int n = 0; n < TfrmMain::kLedCount; ++n) {
            QCOMPARE(f->window->LedBox(n)->isChecked(), ((leds >> n) & 1U) != 0);
        }
        // The user's next move sends the report as the controls show it.
        SetAutoSend(true);
        f->window->LedBox(5)->click();
        board::ControlReport expected;
        const auto bytes = BytesOf(reports.back());
        expected.SetMode(bytes[1] & 3);
        expected.SetSpeed(bytes[1] >> 2);
        expected.SetLedMask(leds ^ (1U << 5));
        for (int k = 0; k < 4; ++k) expected.SetLevel(board::Channel(k), bytes[6 + std::size_t(k)]);
        QCOMPARE(f->LastWrite(), Hex(expected));
    }

    void reports_the_controls_cannot_show_are_refused_data() {
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("report ID 1") << QByteArray("0100ffffffffc8000000");
        QTest::newRow("report ID ff") << QByteArray("ff00ffffffffc8000000");
        QTest::newRow("mode 3") << QByteArray("0003ffffffffc8000000");
        QTest::newRow("mode 3 with speed") << QByteArray("00ffffffffffc8000000");
    }
    void reports_the_controls_cannot_show_are_refused() {
        QFETCH(QByteArray, report);
        const std::size_t before = f->Writes();
        const QByteArray shown = Hex(f->window->Report());
        const QStringList answers = SendThroughPanel(f->board, {report});
        QCOMPARE(answers.size(), 1);
        QVERIFY2(answers[0].startsWith(QStringLiteral("refused ")), qPrintable(answers[0]));
        QVERIFY2(answers[0].contains(QStringLiteral("--direct")), qPrintable(answers[0]));
        QCOMPARE(f->Writes(), before);
        QCOMPARE(Hex(f->window->Report()), shown);
        QCOMPARE(f->Text("lblR"), QStringLiteral("0x00"));
        QVERIFY(f->Find<QRadioButton>("rdgSequenceItem0")->isChecked());
    }

    // A board whose writes fail has not got the report: the client hears so, while the
    // controls show it and the window keeps it owed to the board.
    void a_board_that_fails_its_writes_is_not_said_to_have_the_report() {
        QTRY_VERIFY(f->Writes() >= 1);
        f->backend.SetWriteResult(f->board, -1);
        f->backend.SetWriteError(f->board, EIO);
        QTest::mouseClick(f->Find("btnSend"), Qt::LeftButton);
        QTRY_VERIFY(f->window->ClaimedDevice() != nullptr &&
                    f->window->ClaimedDevice()->WriteState() == board::WriteStatus::Failed);
        const QStringList failing = SendThroughPanel(f->board, {"0000ffffffff11000000"});
        QCOMPARE(failing.size(), 1);
        QVERIFY2(failing[0].startsWith(QStringLiteral("notresponding ")), qPrintable(failing[0]));
        QCOMPARE(f->Text("lblR"), QStringLiteral("0x11"));

        f->backend.SetWriteResult(f->board, -2);
        QTRY_COMPARE(f->LastWrite(), QByteArray("00 00 ff ff ff ff 11 00 00 00"));
        QCOMPARE(SendThroughPanel(f->board, {"0000ffffffff22000000"}), QStringList{"OK"});
    }

    void watchers_see_the_boards_input_reports() {
        std::atomic<bool> watching{false};
        auto seen = std::async(std::launch::async, [this, &watching] {
            auto client = PanelClient::Connect(f->board);
            if (client == nullptr || !client->Watch().ok) return QStringList{"no watch"};
            watching = true;
            QStringList lines;
            for (int i = 0; i < 3; ++i) {
                const auto report = client->NextInput(std::chrono::seconds(20));
                if (!report) return lines << QStringLiteral("timed out");
                lines << QString::fromStdString(endpoint::HexOf(report->data(), report->size()));
            }
            return lines;
        });
        QTRY_VERIFY_WITH_TIMEOUT(watching, 30000);
        for (const std::uint8_t state : {0x01, 0x00, 0x01}) {
            f->backend.PushInput(f->board, {0, state, 0x55});
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            seen.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        QCOMPARE(seen.get(), (QStringList{"000155", "000055", "000155"}));
        QCOMPARE(f->Text("lblButtonStatus"), QStringLiteral("SW5 Not Pressed"));
    }

    void raise_shows_the_window() {
        f->window->hide();
        QVERIFY(!f->window->isVisible());
        const bool raised =
            OffLoop([this] { return PanelClient::Connect(f->board)->Raise("").ok; });
        QVERIFY(raised);
        QVERIFY(f->window->isVisible());
    }

    void the_endpoint_follows_the_board() {
        QVERIFY(PanelServes(f->board));
        QCOMPARE(f->window->PanelEndpoint()->Served(), f->board);
        f->backend.Unplug(f->board);
        f->DevicesChanged();
        QVERIFY(!PanelServes(f->board));
        QVERIFY(f->window->PanelEndpoint()->Served().empty());
        f->backend.PlugAt(f->board, WindowFixture::kVendor, WindowFixture::kProduct);
        f->DevicesChanged();
        QVERIFY(f->window->ClaimedDevice() != nullptr);
        QVERIFY(PanelServes(f->board));
    }

    void a_board_that_does_not_open_is_not_served() {
        f.reset();
        auto denied = std::make_unique<WindowFixture>();
        const std::string board = denied->PlugBoard();
        denied->backend.SetOpenError(board, EACCES);
        denied->Start();
        denied->window->ServePanelEndpoint();
        QVERIFY(denied->window->ClaimedDevice() != nullptr);
        QVERIFY(!PanelServes(board));
    }

    void bad_clients_change_nothing() {
        const std::size_t before = f->Writes();
        const QByteArray shown = Hex(f->window->Report());
        const bool answered = OffLoop([this] {
            endpoint_tests::RawClient garbage(f->board);
            garbage.Send(std::string(100000, '\x01') + "\nWRITE 00\nHELLO 1\nWRITE zz\n");
            endpoint_tests::RawClient silent(f->board);
            auto good = PanelClient::Connect(f->board);
            return good != nullptr && good->Raise("").ok;
        });
        QVERIFY(answered);
        QCOMPARE(f->Writes(), before);
        QCOMPARE(Hex(f->window->Report()), shown);
    }
};

QTEST_MAIN(WindowEndpointTest)
#include "window_test.moc"
