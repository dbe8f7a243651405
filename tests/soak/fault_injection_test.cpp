// SPDX-License-Identifier: MIT
// Each way the HID layer can fail, injected into the in-memory backend under the real window,
// with what the window must make of it: whether the board is claimed, what reaches it, what the
// window shows, and that nothing is left open or running once the board has gone.
#include <QRandomGenerator>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <functional>

#include "tests/soak/process_resources.h"
#include "tests/soak/wait_until.h"
#include "tests/ui/window_fixture.h"

namespace {

const QByteArray kDefault = "00 00 ff ff ff ff 00 00 00 00";
const QByteArray kRedOne = "00 00 ff ff ff ff 01 00 00 00";
const QByteArray kRedTwo = "00 00 ff ff ff ff 02 00 00 00";
const QString kDetected = QStringLiteral(" RGB Demo Board Detected");
const QString kNotDetected = QStringLiteral(" RGB Demo Board not Detected");
const QString kNoPermission = QStringLiteral(" RGB Demo Board found, but no permission");
const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");
const QString kPressed = QStringLiteral("SW5 Pressed");
const QString kNotPressed = QStringLiteral("SW5 Not Pressed");
const QString kBeforeAnyReport = QStringLiteral("Button Not Pressed");

/// Runs @p fn for each event an object receives (installed as its event filter).
class EventHook final : public QObject {
public:
    explicit EventHook(std::function<void(QEvent*)> fn) : fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        fn_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> fn_;
};

struct Rig : WindowFixture {
    std::string board = "/dev/hidraw-faulty";
    std::size_t pushed = 0;
    std::atomic<bool> pull_on_next_write = false;  // read by the write hook, on the writer
    std::unique_ptr<EventHook> hook;

    void PlugTheBoard(fakes::PlugOptions options = {}) {
        backend.PlugAt(board, kVendor, kProduct, std::move(options));
    }
    void Push(fakes::Report report) {
        backend.PushInput(board, std::move(report));
        ++pushed;
    }
    /// Waits until the reader has taken everything pushed and the window has handled it.
    bool Handled() {
        return WaitUntil([&] {
            const board::HidDevice* claimed = window->ClaimedDevice();
            return backend.InputsConsumed(board) == pushed && backend.ReaderWaiting(board) &&
                   (claimed == nullptr || !claimed->InputPending());
        });
    }
    /// One slider step (one write while attached) and one "pressed" switch report; @p readable
    /// says whether a reader can take the report, so whether to wait for it.
    void Traffic(bool readable) {
        QTest::keyClick(Find("trbRed"), Qt::Key_Up);
        QVERIFY(WritesDone());
        Push({0, 0, 0x11});
        if (readable) {
            QVERIFY(Handled());
        } else {
            Settle();
        }
    }
};

using Step = std::function<void(Rig&)>;

Step PlugWith(fakes::PlugOptions options) {
    return [options](Rig& r) { r.PlugTheBoard(options); };
}

/// Input reports of any length (none to well past the declared 9 bytes) and any content.
std::vector<fakes::Report> Garbage() {
    QRandomGenerator random(0x5EED);
    std::vector<fakes::Report> reports(300);
    for (fakes::Report& report : reports) {
        report.resize(random.bounded(41));
        for (std::uint8_t& byte : report) {
            byte = std::uint8_t(random.bounded(3) == 0 ? 0 : random.bounded(256));
        }
    }
    return reports;
}

}  // namespace

Q_DECLARE_METATYPE(Step)

class FaultInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Qt's pool threads (its image scaling uses them) stay until told to go.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        Rig warm;  // what Qt sets up once, before anything is counted
        warm.PlugTheBoard();
        warm.Start();
        warm.Traffic(true);
    }

    void faults_data() {
        QTest::addColumn<Step>("arrange");  // plugs the board before the window starts
        QTest::addColumn<Step>("act");      // after the first notification has been handled
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QByteArrayList>("writes");  // what the board received, in order
        QTest::addColumn<int>("attempts");           // writes tried on the board
        QTest::addColumn<QString>("status");         // start of the status bar's text
        QTest::addColumn<QString>("label");          // the switch label

        const Step traffic = [](Rig& r) { r.Traffic(true); };
        const Step unreadable_traffic = [](Rig& r) { r.Traffic(false); };

        QTest::newRow("open fails: EACCES")
            << PlugWith({.open_error = EACCES}) << unreadable_traffic << true << false
            << QByteArrayList{} << 0 << kNoPermission << kBeforeAnyReport;
        QTest::newRow("open fails: ENOENT")
            << PlugWith({.open_error = ENOENT}) << unreadable_traffic << true << false
            << QByteArrayList{} << 0
            << QStringLiteral(
                   " RGB Demo Board found, but it cannot be opened (No such file or "
                   "directory)")
            << kBeforeAnyReport;
        QTest::newRow("opens for writing, not for the reader, until access is fixed")
            << PlugWith({.open_error = EACCES, .opens_before_error = 1}) << Step([](Rig& r) {
                   r.Traffic(false);
                   QVERIFY(!r.window->ClaimedDevice()->HasReader());
                   r.backend.SetOpenError(r.board, 0);
                   r.DevicesChanged();  // the reader's open is retried with the others
                   r.Traffic(true);
               })
            << true << true << QByteArrayList{kDefault, kRedOne, kRedTwo} << 3 << kDetected
            << kPressed;
        QTest::newRow("write fails: -1")
            << PlugWith({.write_result = -1}) << traffic << true << true << QByteArrayList{} << 2
            << kNotResponding << kPressed;
        QTest::newRow("short write")
            << PlugWith({.write_result = 4}) << traffic << true << true
            << QByteArrayList{"00 00 ff ff", "00 00 ff ff"} << 2 << kNotResponding << kPressed;
        QTest::newRow("read fails")
            << PlugWith({.read_fails = true}) << unreadable_traffic << true << false
            << QByteArrayList{kDefault, kRedOne} << 2 << kDetected << kBeforeAnyReport;
        QTest::newRow("read returns 0 bytes") << PlugWith({}) << Step([](Rig& r) {
            r.Push({});  // a zero-length read, as on a timeout: not a report
            QVERIFY(r.Handled());
            QCOMPARE(r.Text("lblButtonStatus"), kBeforeAnyReport);
            r.Traffic(true);  // the reader is still there
        }) << true << true << QByteArrayList{kDefault, kRedOne}
                                              << 2 << kDetected << kPressed;
        QTest::newRow("report longer than declared: truncated")
            << PlugWith({.input_length = 2}) << Step([](Rig& r) {
                   r.Traffic(true);
                   r.Push({0, 7, 0, 0, 0, 0});
                   QVERIFY(r.Handled());
               })
            << true << true << QByteArrayList{kDefault, kRedOne} << 2 << kDetected << kNotPressed;
        QTest::newRow("report longer than declared: driver overstates the length")
            << PlugWith({.input_length = 3, .overstate_reads = true}) << Step([](Rig& r) {
                   r.Traffic(true);
                   r.Push(fakes::Report(64, 0x07));  // 64 claimed, 3 stored
                   QVERIFY(r.Handled());
               })
            << true << true << QByteArrayList{kDefault, kRedOne} << 2 << kDetected << kNotPressed;
        QTest::newRow("garbage reports") << PlugWith({}) << Step([](Rig& r) {
            QString shown = kBeforeAnyReport;
            for (const fakes::Report& report : Garbage()) {
                r.Push(report);
                QVERIFY(r.Handled());
                if (report.size() >= 2) {  // a report ID and at least one data byte
                    shown = report[1] == 0 ? kPressed : kNotPressed;
                }
                QCOMPARE(r.Text("lblButtonStatus"), shown);
            }
            r.Traffic(true);
        }) << true << true << QByteArrayList{kDefault, kRedOne}
                                         << 2 << kDetected << kPressed;
        QTest::newRow("gone between the walk and the claim's open") << Step([](Rig& r) {
            r.PlugTheBoard({.on_open = [&r] { r.backend.Unplug(r.board); }});
        }) << Step([](Rig& r) {
            QVERIFY(r.window->ClaimedDevice() != nullptr);  // listed when walked
            r.Traffic(false);
            r.DevicesChanged();
        }) << false << false << QByteArrayList{} << 0 << kNotDetected
                                                                    << kBeforeAnyReport;
        QTest::newRow("replaced on its node between the walk and the claim's open")
            << Step([](Rig& r) {
                   r.PlugTheBoard({.on_open = [&r] {
                       r.backend.Unplug(r.board);
                       r.PlugTheBoard();  // without this hook
                   }});
               })
            << Step([](Rig& r) {
                   r.Traffic(true);
                   r.DevicesChanged();  // the claimed entry has gone: the new board is claimed
               })
            << true << true << QByteArrayList{kDefault, kRedOne, kRedOne} << 3 << kDetected
            << kPressed;
        QTest::newRow("two notifications back to back, nothing changed")
            << PlugWith({}) << Step([](Rig& r) {
                   r.watcher.Notify();
                   r.watcher.Notify();
                   QVERIFY(WaitUntil([&] { return r.watcher.AllHandled(); }));
                   r.Traffic(true);
               })
            << true << true << QByteArrayList{kDefault, kRedOne} << 2 << kDetected << kPressed;
        QTest::newRow("two notifications back to back, for an unplug and for a plug")
            << PlugWith({}) << Step([](Rig& r) {
                   r.backend.Unplug(r.board);
                   r.watcher.Notify();
                   r.watcher.Notify();
                   QVERIFY(WaitUntil([&] { return r.watcher.AllHandled(); }));
                   QCOMPARE(r.window->ClaimedDevice(), nullptr);
                   r.PlugTheBoard();
                   r.pushed = 0;
                   r.watcher.Notify();
                   r.watcher.Notify();
                   QVERIFY(WaitUntil([&] { return r.watcher.AllHandled(); }));
                   QVERIFY(r.WritesDone());
                   r.Traffic(true);
               })
            << true << true << QByteArrayList{kDefault, kDefault, kRedOne} << 2 << kDetected
            << kPressed;
        QTest::newRow("pulled out inside a write") << Step([](Rig& r) {
            r.PlugTheBoard({.on_write = [&r] {
                if (r.pull_on_next_write.exchange(false)) {
                    r.backend.Unplug(r.board);
                }
            }});
        }) << Step([](Rig& r) {
            r.pull_on_next_write = true;
            QTest::keyClick(r.Find("trbRed"), Qt::Key_Up);
            // The reader's failed read tells the controller, which drops the claim before any
            // watcher notification.
            QVERIFY(WaitUntil([&] { return r.window->ClaimedDevice() == nullptr; }));
            QTest::keyClick(r.Find("trbRed"), Qt::Key_Up);
            r.DevicesChanged();
        }) << false << false << QByteArrayList{kDefault}
                                                   << 2 << kNotDetected << kBeforeAnyReport;
        QTest::newRow("notification while a report is handed over")
            << PlugWith({}) << Step([](Rig& r) {
                   r.Push({0, 0});
                   // The reader holds the report and waits for the window; the notification,
                   // queued ahead of it, runs first and releases the board.
                   QVERIFY(
                       WaitUntil([&] { return r.backend.InputsConsumed(r.board) == 1; }, false));
                   r.backend.Unplug(r.board);
                   r.watcher.NotifyNow();
                   r.Settle();
               })
            << false << false << QByteArrayList{kDefault} << 1 << kNotDetected << kBeforeAnyReport;
        QTest::newRow("notification from inside the report handler")
            << PlugWith({}) << Step([](Rig& r) {
                   auto* label = r.Find("lblButtonStatus");
                   r.hook = std::make_unique<EventHook>([&r](QEvent* event) {
                       if (event->type() == QEvent::PaletteChange &&
                           r.window->ClaimedDevice() != nullptr) {
                           r.backend.Unplug(r.board);
                           r.watcher.NotifyNow();
                       }
                   });
                   label->installEventFilter(r.hook.get());
                   r.Push({0, 0});
                   QVERIFY(WaitUntil([&] { return r.window->ClaimedDevice() == nullptr; }));
                   label->removeEventFilter(r.hook.get());
               })
            << false << false << QByteArrayList{kDefault} << 1 << kNotDetected << kPressed;
    }

    void faults() {
        QFETCH(Step, arrange);
        QFETCH(Step, act);
        QFETCH(bool, claimed);
        QFETCH(bool, reader);
        QFETCH(QByteArrayList, writes);
        QFETCH(int, attempts);
        QFETCH(QString, status);
        QFETCH(QString, label);

        const ProcessResources before = ProcessResources::Settled();
        const std::string descriptors_before = ProcessResources::OwnedDescriptorList();
        {
            Rig r;
            arrange(r);
            r.Start();
            act(r);
            if (QTest::currentTestFailed()) {
                return;
            }

            QCOMPARE(r.window->ClaimedDevice() != nullptr, claimed);
            if (claimed && reader) {
                QVERIFY(r.window->ClaimedDevice()->HasReader());
            } else if (claimed) {  // never opened, or ended by itself
                QVERIFY(WaitUntil([&] { return !r.window->ClaimedDevice()->HasReader(); }));
            }
            QByteArrayList received;
            for (const fakes::Report& report : r.backend.Writes(r.board)) {
                received << Hex(report);
            }
            if (status == kNotResponding) {
                // A board that refuses writes is tried again until it takes one: what it got,
                // and how often it was tried, only grow.
                QVERIFY(WaitUntil([&] {
                    return r.backend.WriteAttempts(r.board) >= attempts &&
                           r.backend.Writes(r.board).size() >= std::size_t(writes.size());
                }));
                received.clear();
                for (const fakes::Report& report : r.backend.Writes(r.board)) {
                    received << Hex(report);
                }
                QCOMPARE(received.mid(0, writes.size()), writes);
            } else {
                QCOMPARE(received, writes);
                QCOMPARE(r.backend.WriteAttempts(r.board), attempts);
            }
            QVERIFY2(r.Text("lblHIDstatus").startsWith(status), qPrintable(r.Text("lblHIDstatus")));
            QCOMPARE(r.Text("lblButtonStatus"), label);

            r.backend.Unplug(r.board);
            r.DevicesChanged();
            QCOMPARE(r.window->ClaimedDevice(), nullptr);
            QCOMPARE(r.Text("lblHIDstatus"), kNotDetected);
            QVERIFY(WaitUntil([&] { return r.backend.OpenHandles() == 0; }));
            QCOMPARE(r.window->ListedDeviceCount(), std::size_t{0});
            r.window.reset();
            QCOMPARE(r.backend.OpenHandles(), 0);
        }
        // Released readers and writers end on their own threads, soon after.
        ProcessResources after;
        WaitUntil([&] {
            after = ProcessResources::Settled();
            return after.owned_threads == before.owned_threads;
        });
        QCOMPARE(after.owned_threads, before.owned_threads);
        QVERIFY2(after.owned_descriptors == before.owned_descriptors,
                 ("before: " + descriptors_before +
                  "\nafter:  " + ProcessResources::OwnedDescriptorList())
                     .c_str());
    }
};

QTEST_MAIN(FaultInjectionTest)
#include "fault_injection_test.moc"
