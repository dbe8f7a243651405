// SPDX-License-Identifier: MIT
// A second start of the panel for a board that a panel drives raises that panel instead; for a
// board no panel drives, or another board by --serial, it opens its own window as before.
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "app/driving_panel.h"
#include "endpoint/panel_server.h"
#include "tests/endpoint/off_loop.h"
#include "tests/fakes/fake_hid_backend.h"
#include "ui/qt_event_loop.h"

using endpoint::PanelServer;
using endpoint_tests::OffLoop;

class SecondStartTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_dir;
    fakes::FakeHidBackend backend;
    std::string first = backend.Plug(0x1FC9, 0x0003);
    std::string second = backend.Plug(0x1FC9, 0x0003);
    std::map<std::string, std::string> serials{{first, "A1"}, {second, "B2"}};
    board::SerialOf serial_of = [this](const std::string& path) { return serials.at(path); };
    QtEventLoop loop;
    std::mutex mutex;
    std::vector<std::string> raised;
    PanelServer panel{loop,
                      {[](const board::ControlReport::Bytes&) { return std::string(); },
                       [this](const std::string& token) {
                           const std::lock_guard lock(mutex);
                           raised.push_back(token);
                       }}};

    std::string SecondStart(board::BoardChoice choice) {
        return OffLoop([&] { return RaiseDrivingPanel(choice, backend, serial_of); });
    }
    std::size_t Raised() {
        const std::lock_guard lock(mutex);
        return raised.size();
    }

private slots:
    void initTestCase() {
        QVERIFY(runtime_dir.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qputenv("DESKTOP_STARTUP_ID", "startup-42");
    }

    void no_panel_opens_a_window() {
        QCOMPARE(SecondStart({}), std::string());
        QCOMPARE(Raised(), std::size_t(0));
    }

    void a_driven_board_raises_its_panel() {
        QCOMPARE(panel.Serve(first), PanelServer::Outcome::Serving);
        QCOMPARE(SecondStart({}), "the board at " + first + " is driven by the panel of process " +
                                      std::to_string(::getpid()) +
                                      ": raised its window (--independent opens another)");
        QCOMPARE(Raised(), std::size_t(1));
        QCOMPARE(raised.back(), std::string("startup-42"));
    }

    void another_board_by_serial_opens_a_window() {
        QCOMPARE(panel.Serve(first), PanelServer::Outcome::Serving);
        board::BoardChoice other;
        other.serial = "B2";
        QCOMPARE(SecondStart(other), std::string());
        board::BoardChoice same;
        same.serial = "A1";
        QVERIFY(!SecondStart(same).empty());
        board::BoardChoice by_node;
        by_node.device = second;
        QCOMPARE(SecondStart(by_node), std::string());
    }

    void a_panel_of_another_board_is_no_reason_not_to_open() {
        // The second board is driven, the first free: a second start claims the first.
        QCOMPARE(panel.Serve(second), PanelServer::Outcome::Serving);
        QCOMPARE(SecondStart({}), std::string());
        board::BoardChoice by_node;
        by_node.device = first;
        QCOMPARE(SecondStart(by_node), std::string());
        by_node.device = second;
        QVERIFY(!SecondStart(by_node).empty());
    }
};

QTEST_GUILESS_MAIN(SecondStartTest)
#include "second_start_test.moc"
