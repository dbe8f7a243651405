// SPDX-License-Identifier: MIT
// The endpoint's server on the Qt event loop, with clients on threads of their own: what it
// answers, what it refuses, what it drops, and that a dead panel leaves nothing in the way.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>

#include "endpoint/panel_client.h"
#include "endpoint/panel_protocol.h"
#include "endpoint/panel_server.h"
#include "tests/endpoint/off_loop.h"
#include "tests/endpoint/raw_client.h"
#include "ui/qt_event_loop.h"

using endpoint::PanelClient;
using endpoint::PanelServer;
using endpoint_tests::OffLoop;
using endpoint_tests::RawClient;

namespace {

const std::string kNode = "/dev/hidraw-endpoint-test";
const board::ControlReport::Bytes kReport{0x00, 0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0xC8, 0, 0, 0x0A};

/// A server with handlers that note what reached them.
struct Served {
    QtEventLoop loop;
    std::mutex mutex;
    std::vector<board::ControlReport::Bytes> writes;
    std::vector<std::string> raises;
    PanelServer server{loop,
                       {[this](const board::ControlReport::Bytes& report) {
                            const std::lock_guard lock(mutex);
                            writes.push_back(report);
                            return report[0] == 0 ? std::string() : std::string("refused id");
                        },
                        [this](const std::string& token) {
                            const std::lock_guard lock(mutex);
                            raises.push_back(token);
                        }}};
    std::size_t Writes() {
        const std::lock_guard lock(mutex);
        return writes.size();
    }
};

}  // namespace

class ServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_dir;

private slots:
    void initTestCase() {
        QVERIFY(runtime_dir.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    }

    void requests_are_answered() {
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
#ifndef _WIN32
        // Only this user reaches the socket.
        struct stat st{};
        const std::string socket =
            endpoint::SocketDirectory() + '/' + endpoint::PanelKey(kNode) + ".sock";
        QCOMPARE(::stat(socket.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(endpoint::SocketDirectory().c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
#endif

        const auto outcome = OffLoop([] {
            auto client = PanelClient::Connect(kNode);
            if (client == nullptr) return std::string("no panel");
            if (client->Pid() != QCoreApplication::applicationPid())
                return std::string("wrong pid");
            const auto written = client->Write(kReport);
            const auto raised = client->Raise("token-1");
            board::ControlReport::Bytes other = kReport;
            other[0] = 2;
            const auto refused = client->Write(other);
            return std::string(written.ok ? "ok" : "err") + ' ' + (raised.ok ? "ok" : "err") + ' ' +
                   refused.code + ' ' + refused.text;
        });
        QCOMPARE(outcome, std::string("ok ok refused id"));
        QCOMPARE(served.Writes(), std::size_t(2));
        QVERIFY(served.writes[0] == kReport);
        QCOMPARE(served.raises, std::vector<std::string>{"token-1"});
    }

    void watchers_get_input_reports() {
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
        std::atomic<bool> watching{false};
        auto got = std::async(std::launch::async, [&watching] {
            auto client = PanelClient::Connect(kNode);
            if (client == nullptr || !client->Watch().ok) return std::string("no watch");
            watching = true;
            std::string seen;
            for (int i = 0; i < 3; ++i) {
                const auto report = client->NextInput(std::chrono::seconds(20));
                if (!report) return seen + " timed out";
                seen += endpoint::HexOf(report->data(), report->size()) + ' ';
            }
            return seen;
        });
        QTRY_VERIFY_WITH_TIMEOUT(watching, 30000);
        for (const std::uint8_t state : {0x01, 0x00, 0x01}) {
            const std::uint8_t report[] = {0x00, state, 0x7F};
            served.server.SendInput(report, sizeof report);
        }
        QTRY_VERIFY_WITH_TIMEOUT(got.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                                 30000);
        QCOMPARE(got.get(), std::string("00017F 00007F 00017F "));
    }

    void bad_messages_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray hello = "HELLO 1\n";
        QTest::newRow("garbage") << QByteArray("\x13\x37\xff\xfe\n")
                                 << QByteArray("ERR bad-request");
        QTest::newRow("unknown verb") << hello + "JUMP\n" << QByteArray("ERR unknown");
        QTest::newRow("write before hello")
            << QByteArray("WRITE 0000ffffffff00000000\n") << QByteArray("ERR hello-first");
        QTest::newRow("raise before hello")
            << QByteArray("RAISE\n") << QByteArray("ERR hello-first");
        QTest::newRow("other version") << QByteArray("HELLO 2\n") << QByteArray("ERR version");
        QTest::newRow("truncated write") << hello + "WRITE 0000ffff\n"
                                         << QByteArray("ERR bad-request");
        QTest::newRow("write too long") << hello + "WRITE 0000ffffffff0000000000\n"
                                        << QByteArray("ERR bad-request");
        QTest::newRow("oversized") << hello + QByteArray(5000, 'W') + "\n"
                                   << QByteArray("ERR too-long");
        QTest::newRow("oversized write") << hello + "WRITE " + QByteArray(300, '0') + "\n"
                                         << QByteArray("ERR too-long");
        QTest::newRow("nul in line")
            << hello + QByteArray("WATCH\0\n", 7) << QByteArray("ERR bad-request");
        QTest::newRow("crlf") << hello + "WRITE 0000ffffffff00000000\r\n"
                              << QByteArray("ERR bad-request");
    }
    void bad_messages() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
        const std::string bytes = sent.toStdString();
        const auto last = OffLoop([&bytes] {
            RawClient client(kNode);
            if (!client.Connected() || !client.Send(bytes)) return std::string("not sent");
            std::string line;
            // The answer to the last line sent (a HELLO before it is answered OK).
            for (auto got = client.Line(); got; got = client.Line(std::chrono::milliseconds(500))) {
                line = *got;
            }
            return line;
        });
        QVERIFY2(last.starts_with(answer.toStdString()), last.c_str());
        QCOMPARE(served.Writes(), std::size_t(0));
        // The panel answers the next client as ever.
        const bool still_serving = OffLoop([] {
            auto client = PanelClient::Connect(kNode);
            return client != nullptr && client->Write(kReport).ok;
        });
        QVERIFY(still_serving);
        QCOMPARE(served.Writes(), std::size_t(1));
    }

    void a_flood_holds_up_no_one() {
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
        std::atomic<bool> stop{false};
        // A client that sends megabytes of garbage lines and never reads its errors: it goes on
        // until the panel drops it.
        auto flood = std::async(std::launch::async, [&stop] {
            RawClient client(kNode);
            const std::string garbage = std::string(8000, 'x') + "\nNOPE\n\x01\n";
            // Greeted, so that only its unread answers can end it.
            if (!client.Send("HELLO 1\n")) return false;
            while (!stop) {
                if (!client.Send(garbage)) return true;
            }
            return false;
        });
        // Meanwhile a well-behaved client is answered, every time.
        const int answered = OffLoop([] {
            int ok = 0;
            for (int i = 0; i < 20; ++i) {
                auto client = PanelClient::Connect(kNode);
                if (client != nullptr && client->Write(kReport).ok) ++ok;
            }
            return ok;
        });
        QCOMPARE(answered, 20);
        QCOMPARE(served.Writes(), std::size_t(20));
        // The flooder, whose answers piled up unread, is dropped.
        const QDeadlineTimer hang_guard(60000);
        while (flood.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               !hang_guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        stop = true;
        QVERIFY(OffLoop([&flood] { return flood.get(); }));
        QTRY_COMPARE_WITH_TIMEOUT(served.server.ClientCount(), std::size_t(0), 30000);
    }

    void a_watcher_that_never_reads_is_dropped() {
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
        RawClient client(kNode);
        QVERIFY(client.Connected());
        QVERIFY(client.Send("HELLO 1\nWATCH\n"));
        QTRY_COMPARE_WITH_TIMEOUT(served.server.WatcherCount(), std::size_t(1), 30000);
        const std::uint8_t report[] = {0x00, 0x01, 0x00};
        // Far more than the socket and the backlog hold: the panel goes on, the watcher goes.
        for (int i = 0; i < 200000 && served.server.ClientCount() > 0; ++i) {
            served.server.SendInput(report, sizeof report);
        }
        QCOMPARE(served.server.ClientCount(), std::size_t(0));
        QVERIFY(OffLoop([&client] { return client.Closed(); }));
    }

    void a_silent_client_is_dropped() {
        Served served;
        QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
        RawClient silent(kNode);
        QVERIFY(silent.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(served.server.ClientCount(), std::size_t(1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            served.server.ClientCount(), std::size_t(0),
            int(std::chrono::milliseconds(PanelServer::kHelloTime).count()) + 30000);
    }

    void one_panel_per_board() {
        Served first;
        Served second;
        QCOMPARE(first.server.Serve(kNode), PanelServer::Outcome::Serving);
        QCOMPARE(second.server.Serve(kNode), PanelServer::Outcome::ServedAlready);
        QCOMPARE(second.server.Serve("/dev/hidraw-endpoint-other"), PanelServer::Outcome::Serving);
        // Once the first is gone, the board's name is free.
        first.server.Stop();
        QVERIFY(!OffLoop([] { return PanelClient::Connect(kNode) != nullptr; }));
        QCOMPARE(second.server.Serve(kNode), PanelServer::Outcome::Serving);
        QVERIFY(OffLoop([] { return PanelClient::Connect(kNode) != nullptr; }));
    }

    void a_killed_panel_leaves_nothing_in_the_way() {
        // A panel in a process of its own, killed without a chance to clean up.
        QProcess panel;
        panel.start(QStringLiteral(RGB_TEST_PANEL), {QString::fromStdString(kNode)});
        QVERIFY(panel.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(panel.canReadLine() || panel.state() != QProcess::Running, 60000);
        QCOMPARE(panel.readLine().trimmed(), QByteArray("serving"));
        const auto child = static_cast<long>(panel.processId());
        QVERIFY(OffLoop([child] {
            auto client = PanelClient::Connect(kNode);
            return client != nullptr && client->Pid() == child;
        }));
        panel.kill();
        QVERIFY(panel.waitForFinished(30000));
        QCOMPARE(panel.exitStatus(), QProcess::CrashExit);
#ifndef _WIN32
        // Its socket is still there, but nobody answers it, and the next panel takes it over.
        const std::string socket =
            endpoint::SocketDirectory() + '/' + endpoint::PanelKey(kNode) + ".sock";
        struct stat st{};
        QCOMPARE(::stat(socket.c_str(), &st), 0);
#endif
        QVERIFY(OffLoop([] { return PanelClient::Connect(kNode) == nullptr; }));
        Served next;
        QCOMPARE(next.server.Serve(kNode), PanelServer::Outcome::Serving);
        QVERIFY(OffLoop([] {
            auto client = PanelClient::Connect(kNode);
            return client != nullptr && client->Pid() == QCoreApplication::applicationPid() &&
                   client->Write(kReport).ok;
        }));
        QCOMPARE(next.Writes(), std::size_t(1));
    }

#ifndef _WIN32
    void a_stopped_server_removes_its_socket() {
        const std::string socket =
            endpoint::SocketDirectory() + '/' + endpoint::PanelKey(kNode) + ".sock";
        {
            Served served;
            QCOMPARE(served.server.Serve(kNode), PanelServer::Outcome::Serving);
            QCOMPARE(::access(socket.c_str(), F_OK), 0);
        }
        QVERIFY(::access(socket.c_str(), F_OK) != 0);
    }
#endif
};

QTEST_GUILESS_MAIN(ServerTest)
#include "server_test.moc"
