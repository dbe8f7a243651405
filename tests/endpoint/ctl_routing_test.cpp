// SPDX-License-Identifier: MIT
// rgb-led-ctl beside a panel that drives the board: set, raw and watch go through the panel,
// --direct past it, --fail-if-driven refuses, and list names it. The panel here is the
// endpoint's server on this thread's Qt loop; the command runs on a thread of its own.
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>
#include <sstream>

#include "endpoint/panel_server.h"
#include "tests/endpoint/raw_client.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "tools/ctl/commands.h"
#include "tools/ctl/exit_status.h"
#include "ui/qt_event_loop.h"

using endpoint::PanelServer;
using endpoint_tests::OffLoop;

namespace {

struct Ran {
    int status = -1;
    QStringList out;
    QString err;
};

/// A board, and a stand-in panel that serves it and notes the reports it was sent.
struct Rig {
    std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    std::string board = backend.Plug(0x1FC9, 0x0003);
    QtEventLoop loop;
    std::mutex mutex;
    std::vector<board::ControlReport::Bytes> panel_writes;
    PanelServer panel{loop,
                      {[this](const board::ControlReport::Bytes& report) {
                           const std::lock_guard lock(mutex);
                           panel_writes.push_back(report);
                           return report[0] == 0 ? std::string()
                                                 : std::string("refused use --direct for this");
                       },
                       [](const std::string&) {}}};

    std::size_t PanelWrites() {
        const std::lock_guard lock(mutex);
        return panel_writes.size();
    }
    /// Runs rgb-led-ctl @p args on a thread of its own; @p during runs on this thread's loop
    /// meanwhile, until it returns true.
    Ran Run(const QStringList& args, std::function<bool()> during = nullptr) {
        std::vector<std::string> argv;
        for (const QString& arg : args) argv.push_back(arg.toStdString());
        auto running = std::async(std::launch::async, [this, argv] {
            const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(argv);
            Ran ran;
            if (!parsed.options) {
                ran.err = QString::fromStdString(parsed.err);
                return ran;
            }
            std::ostringstream out;
            std::ostringstream err;
            board::PollEventLoop command_loop;
            ctl::Console console(out, err, parsed.options->common.verbosity, false,
                                 parsed.options->json);
            ctl::System system{shared_backend, watcher,
                               [](const std::string&) { return board::HidDeviceStrings{}; }};
            ran.status = ctl::RunCommand(*parsed.options, system, command_loop, console);
            ran.out = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
            ran.err = QString::fromStdString(err.str());
            return ran;
        });
        const QDeadlineTimer hang_guard(60000);
        bool during_done = during == nullptr;
        while (running.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               !hang_guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!during_done) during_done = during();
        }
        return running.get();
    }
};

const QString kPid = QString::number(::getpid());

}  // namespace

class CtlRoutingTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_dir;
    std::unique_ptr<Rig> rig;

private slots:
    void initTestCase() {
        QVERIFY(runtime_dir.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    }
    void init() {
        rig = std::make_unique<Rig>();
        QCOMPARE(rig->panel.Serve(rig->board), PanelServer::Outcome::Serving);
    }
    void cleanup() { rig.reset(); }

    void set_goes_through_the_panel() {
        const Ran ran = rig->Run({"set", "--red", "200", "--leds", "0-7", "--verbose"});
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.contains("through the panel of process " + kPid), qPrintable(ran.err));
        QCOMPARE(rig->backend.WriteCount(rig->board), std::size_t(0));
        QCOMPARE(rig->PanelWrites(), std::size_t(1));
        const board::ControlReport::Bytes expected{0, 0, 0xFF, 0, 0, 0, 200, 0, 0, 0xFF};
        QVERIFY(rig->panel_writes[0] == expected);
    }

    void direct_goes_past_the_panel() {
        const Ran ran = rig->Run({"raw", "--direct", "00 00 ff ff ff ff 01 02 03 04"});
        QCOMPARE(ran.status, 0);
        QCOMPARE(rig->PanelWrites(), std::size_t(0));
        QCOMPARE(rig->backend.WriteCount(rig->board), std::size_t(1));
    }

    void fail_if_driven_writes_nothing() {
        const Ran ran = rig->Run({"set", "--red", "1", "--fail-if-driven"});
        QCOMPARE(ran.status, int(ctl::kDriven));
        QVERIFY2(ran.err.contains("driven by the panel of process " + kPid), qPrintable(ran.err));
        QCOMPARE(rig->PanelWrites(), std::size_t(0));
        QCOMPARE(rig->backend.WriteCount(rig->board), std::size_t(0));
        // Without a panel it writes as ever.
        rig->panel.Stop();
        QCOMPARE(rig->Run({"set", "--red", "1", "--fail-if-driven"}).status, 0);
        QCOMPARE(rig->backend.WriteCount(rig->board), std::size_t(1));
    }

    void a_refusal_says_why() {
        const Ran ran = rig->Run({"raw", "01 00 ff ff ff ff 00 00 00 00"});
        QCOMPARE(ran.status, int(ctl::kFailed));
        QVERIFY2(ran.err.contains("--direct"), qPrintable(ran.err));
        QCOMPARE(rig->backend.WriteCount(rig->board), std::size_t(0));
    }

    void list_names_the_panel() {
        const std::string other = rig->backend.Plug(0x1FC9, 0x0003);
        const Ran text = rig->Run({"list"});
        QCOMPARE(text.status, 0);
        QCOMPARE(text.out.size(), 2);
        QVERIFY2(text.out[0].endsWith("  driven by the panel of process " + kPid),
                 qPrintable(text.out[0]));
        QVERIFY2(!text.out[1].contains("driven by"), qPrintable(text.out[1]));
        const Ran json = rig->Run({"list", "--json"});
        QCOMPARE(json.out.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(json.out[0].toUtf8())["panel"].toInteger(),
                 qint64(::getpid()));
        QVERIFY(QJsonDocument::fromJson(json.out[1].toUtf8())["panel"].isNull());
    }

    void watch_reads_through_the_panel_and_then_the_board() {
        int step = 0;
        const Ran ran = rig->Run({"watch", "--count", "2"}, [this, &step] {
            switch (step) {
                case 0:  // the watcher is connected and has asked to watch
                    if (rig->panel.WatcherCount() == 0) return false;
                    {
                        const std::uint8_t report[] = {0x00, 0x00, 0xAA};
                        rig->panel.SendInput(report, sizeof report);
                    }
                    ++step;
                    return false;
                case 1:
                    // The panel goes: the board's own reports follow, whenever the command
                    // has seen it go.
                    rig->panel.Stop();
                    ++step;
                    return false;
                default:
                    rig->backend.PushInput(rig->board, {0x00, 0x01, 0xBB});
                    return false;
            }
        });
        QCOMPARE(ran.status, 0);
        const QStringList ends{" attached", " SW5 pressed 00 00 aa", " detached", " attached",
                               " SW5 not pressed 00 01 bb"};
        QCOMPARE(ran.out.size(), ends.size());
        for (qsizetype i = 0; i < ends.size(); ++i) {
            QVERIFY2(ran.out[i].endsWith(ends[i]), qPrintable(ran.out.join('\n')));
        }
    }
};

QTEST_GUILESS_MAIN(CtlRoutingTest)
#include "ctl_routing_test.moc"
