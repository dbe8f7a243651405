// SPDX-License-Identifier: MIT
#include "board/hid_controller.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <cerrno>
#include <thread>

#include "board/device_reader.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "tests/fakes/open_hold_guard.h"
#include "tests/soak/process_resources.h"
#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using board::HidController;
using board::HidDevice;
using fakes::FakeDeviceWatcher;

Q_DECLARE_METATYPE(board::Access)
using fakes::FakeHidBackend;
using fakes::Report;
Q_DECLARE_METATYPE(board::WriteStatus)

namespace {

struct Received {
    std::uint8_t report_id;
    QByteArray data;
    bool on_ui_thread;
    std::size_t consumed_when_handled;
};

/// The ways a checked-out device is let go of: columns "unplug" and "destroy".
void ReleaseKinds() {
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("check-in") << false << false;
    QTest::newRow("unplug, then check-in") << true << false;
    QTest::newRow("controller destroyed") << false << true;
}

/// A controller on fakes, with its events counted.
struct Rig {
    const std::shared_ptr<FakeHidBackend> shared_backend = std::make_shared<FakeHidBackend>();
    FakeHidBackend& backend = *shared_backend;
    FakeDeviceWatcher watcher;
    QtEventLoop loop;
    std::unique_ptr<HidController> controller;
    int changes = 0;
    QList<board::WriteStatus> statuses;  // each write status change, in order

    void Create() {
        controller = std::make_unique<HidController>(shared_backend, watcher, loop);
        controller->SetOnDeviceChange([this] { ++changes; });
        controller->SetOnWriteStatusChange(
            [this](HidDevice& device) { statuses << device.WriteState(); });
    }
    void WithReader() {
        controller->SetOnDeviceData(
            [](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) {});
    }
    HidDevice* Claim() {
        HidDevice* device = nullptr;
        CheckOut(device);
        return device;
    }
    /// Checks out the first device and waits until its reader, if any, has been started.
    bool CheckOut(HidDevice*& device) {
        if (!controller->CheckOutByIndex(device, 0)) return false;
        return WaitUntil([&] { return !device->ReaderStartQueued(); });
    }
    static void Submit(HidDevice* device, std::uint8_t red) {
        const std::uint8_t bytes[10] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, red, 0, 0, 0};
        device->SubmitOutputReport(bytes, sizeof bytes);
    }
    /// The red byte of each report the board received.
    QList<int> RedsWritten(const std::string& path) const {
        QList<int> reds;
        for (const Report& report : backend.Writes(path)) {
            reds << report.at(6);
        }
        return reds;
    }
    QList<quint16> ListedProducts() const {
        QList<quint16> ids;
        for (std::size_t i = 0; i < controller->Count(); ++i) {
            ids << controller->At(i)->ProductID();
        }
        return ids;
    }
};

}  // namespace

class HidControllerTest : public QObject {
    Q_OBJECT
private slots:
    void firstNotificationComesFromTheEventLoop() {
        Rig rig;
        rig.Create();
        QVERIFY(rig.watcher.started());
        QCOMPARE(rig.changes, 0);
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
    }

    void notifiesOnlyWhenTheSetOfDevicesChanged() {
        Rig rig;
        rig.Create();
        QCoreApplication::processEvents();
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 2);
        rig.backend.Unplug(path);
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 3);
    }

    void theNodesAnEventNamesAreLookedAtAlone() {
        Rig rig;
        rig.Create();
        QCoreApplication::processEvents();
        const int listings = rig.backend.Enumerations();
        const std::string board = rig.backend.Plug(0x1FC9, 0x0003);
        rig.watcher.Notify({.added = {board}});
        QTRY_COMPARE(rig.changes, 2);
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{0x0003}));

        rig.watcher.Notify({.added = {board}});  // a change event: permissions, say
        QVERIFY(WaitUntil([&] { return rig.watcher.AllHandled(); }));
        QCOMPARE(rig.changes, 2);

        rig.backend.Unplug(board);
        rig.backend.PlugAt(board, 0x1FC9, 0x0004);  // another device on the same node
        rig.watcher.Notify({.added = {board}});     // its removal's event was lost
        QTRY_COMPARE(rig.changes, 3);
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{0x0004}));

        rig.backend.Unplug(board);
        rig.watcher.Notify({.removed = {board}});
        QTRY_COMPARE(rig.changes, 4);
        QCOMPARE(rig.controller->Count(), std::size_t{0});
        QCOMPARE(rig.backend.Enumerations(), listings);  // never a full listing
        QVERIFY(rig.backend.Descriptions() >= 3);
    }

    void oneEventBatchMarksEveryNodeItRemovesGone_data() {
        QTest::addColumn<bool>("claimed_first");
        QTest::newRow("the claimed board named first") << true;
        QTest::newRow("the claimed board named second") << false;
    }
    void oneEventBatchMarksEveryNodeItRemovesGone() {
        QFETCH(bool, claimed_first);
        Rig rig;
        const std::string board = rig.backend.Plug(0x1FC9, 0x0003);
        const std::string keyboard = rig.backend.Plug(0x046D, 0xC077);
        rig.backend.Plug(0x046D, 0xC52B);  // on another port: stays
        rig.Create();
        // No reader: its end would look at a full listing, and the batch would go unread.
        QCoreApplication::processEvents();
        HidDevice* claimed = rig.Claim();
        // A hub pulled out: both its nodes go, and one batch of events tells of them.
        rig.backend.Unplug(board);
        rig.backend.Unplug(keyboard);
        rig.watcher.Notify({.removed = claimed_first ? std::vector<std::string>{board, keyboard}
                                                     : std::vector<std::string>{keyboard, board}});
        QTRY_COMPARE(rig.changes, 2);
        QVERIFY(!claimed->PluggedIn());
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{0x0003, 0xC52B}));  // the claim stays
        QList<quint16> visited;
        rig.controller->SetOnEnumerate([&](HidDevice& device, int) {
            visited << device.ProductID();
            return true;
        });
        rig.controller->Enumerate();
        QCOMPARE(visited, QList<quint16>{0xC52B});
        rig.controller->CheckIn(claimed);
        QCOMPARE(rig.ListedProducts(), QList<quint16>{0xC52B});
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void aDeviceWhoseEventWasLostIsFoundByTheFullListing() {
        Rig rig;
        rig.Create();
        QCoreApplication::processEvents();
        rig.backend.Plug(0x1FC9, 0x0003);  // its event was lost
        const std::string named = rig.backend.Plug(0x046D, 0xC077);
        rig.watcher.Notify({.added = {named}});
        QTRY_COMPARE(rig.changes, 2);
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{0xC077}));
        const int listings = rig.backend.Enumerations();
        rig.watcher.Notify();  // what the watcher says when events were lost
        QTRY_COMPARE(rig.changes, 3);
        QCOMPARE(rig.backend.Enumerations(), listings + 1);
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{0xC077, 0x0003}));
    }

    void eachHandleIsOpenedOnce() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        HidDevice* device = rig.Claim();
        QVERIFY(device->HasReader());
        QCOMPARE(rig.backend.OpenCalls(path), 2);  // the writer's and the reader's
        Rig::Submit(device, 1);
        QTRY_VERIFY(!device->WritePending());
        QCOMPARE(rig.backend.OpenCalls(path), 2);
        rig.controller->CheckIn(device);
    }

    void notificationDuringAHandlerIsIgnored() {
        Rig rig;
        rig.Create();
        QCoreApplication::processEvents();
        int nested = 0;
        rig.controller->SetOnDeviceChange([&] {
            ++nested;
            rig.backend.Plug(0x1234, 0x0001);
            rig.controller->DeviceChange();
        });
        rig.backend.Plug(0x1FC9, 0x0003);
        rig.controller->DeviceChange();
        QCOMPARE(nested, 1);
    }

    void listKeepsFoundOrderAndAppendsNewDevices() {
        Rig rig;
        rig.backend.Plug(0x1111, 1);
        const std::string second = rig.backend.Plug(0x1111, 2);
        rig.backend.Plug(0x1111, 3);
        rig.Create();
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{1, 2, 3}));
        rig.backend.Unplug(second);
        rig.backend.Plug(0x1111, 4);
        rig.controller->DeviceChange();
        QCOMPARE(rig.ListedProducts(), (QList<quint16>{1, 3, 4}));
    }

    void replugOnTheSamePathIsANewDevice() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        HidDevice* old = rig.controller->At(0);
        HidDevice* claimed = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(claimed, 0));
        rig.backend.Unplug(path);
        rig.backend.PlugAt(path, 0x1FC9, 0x0003);
        rig.controller->DeviceChange();
        QCOMPARE(rig.changes, 1);
        QVERIFY(!old->PluggedIn());
        QCOMPARE(rig.controller->Count(), std::size_t{2});
        rig.controller->CheckIn(claimed);
        QCOMPARE(rig.controller->Count(), std::size_t{1});
        QVERIFY(rig.controller->At(0)->PluggedIn());
    }

    void enumerateVisitsPluggedDevicesInOrderUntilFalse() {
        Rig rig;
        for (quint16 pid : {1, 2, 3, 4}) {
            rig.backend.Plug(0x1111, pid);
        }
        rig.Create();
        QList<QPair<quint16, int>> visits;
        rig.controller->SetOnEnumerate([&](HidDevice& device, int idx) {
            visits << qMakePair(device.ProductID(), idx);
            return device.ProductID() != 3;
        });
        QCOMPARE(rig.controller->Enumerate(), 3);
        QCOMPARE(visits, (QList<QPair<quint16, int>>{{1, 0}, {2, 1}, {3, 2}}));
    }

    void enumerateSkipsAGoneDeviceStillCheckedOut() {
        Rig rig;
        const std::string first = rig.backend.Plug(0x1111, 1);
        rig.backend.Plug(0x1111, 2);
        rig.Create();
        HidDevice* claimed = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(claimed, 0));
        rig.backend.Unplug(first);
        rig.controller->DeviceChange();
        QCOMPARE(rig.controller->Count(), std::size_t{2});
        QList<int> visited;
        rig.controller->SetOnEnumerate([&](HidDevice&, int idx) {
            visited << idx;
            return true;
        });
        rig.controller->Enumerate();
        QCOMPARE(visited, QList<int>{1});
        rig.controller->CheckIn(claimed);
        QCOMPARE(claimed, nullptr);
        QCOMPARE(rig.ListedProducts(), QList<quint16>{2});
    }

    void checkOutByIndex_data() {
        QTest::addColumn<int>("idx");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("first") << 0 << false << true;
        QTest::newRow("last") << 1 << false << true;
        QTest::newRow("negative") << -1 << false << false;
        QTest::newRow("past the end") << 2 << false << false;
        QTest::newRow("already checked out") << 0 << true << false;
    }
    void checkOutByIndex() {
        QFETCH(int, idx);
        QFETCH(bool, twice);
        QFETCH(bool, claimed);
        Rig rig;
        rig.backend.Plug(0x1FC9, 0x0003);
        rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        HidDevice* first = nullptr;
        if (twice) {
            QVERIFY(rig.controller->CheckOutByIndex(first, idx));
        }
        HidDevice* device = reinterpret_cast<HidDevice*>(0x1);
        QCOMPARE(rig.controller->CheckOutByIndex(device, idx), claimed);
        QCOMPARE(device != nullptr, claimed);
        if (claimed) {
            QVERIFY(device->CheckedOut());
            QCOMPARE(device, rig.controller->At(std::size_t(idx)));
        }
    }

    void writeIsSynchronousAndReportsFailures_data() {
        QTest::addColumn<int>("writeResult");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("cause");
        QTest::newRow("whole report") << -2 << true << 10 << 0;
        QTest::newRow("short write") << 4 << false << 4 << 0;
        QTest::newRow("write error") << -1 << false << 0 << EIO;
    }
    void writeIsSynchronousAndReportsFailures() {
        QFETCH(int, writeResult);
        QFETCH(bool, ok);
        QFETCH(int, written);
        QFETCH(int, cause);
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.write_result = writeResult});
        rig.Create();
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        const std::uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::size_t count = 99;
        errno = 0;
        QCOMPARE(device->WriteOutputReport(bytes, sizeof bytes, &count), ok);
        if (cause != 0) {  // the write's errno, from the writer's thread, for a tool to report
            QCOMPARE(errno, cause);
        }
        QCOMPARE(int(count), written);
        if (written > 0) {
            QCOMPARE(rig.backend.Writes(path).at(0), Report(bytes, bytes + written));
        }
    }

    void deviceWithoutAccessIsClaimedWithoutReader_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<board::Access>("access");
        QTest::addColumn<QString>("text");
        QTest::newRow("permission denied")
            << EACCES << board::Access::Denied << QStringLiteral("Permission denied");
        QTest::newRow("operation not permitted")
            << EPERM << board::Access::Denied << QStringLiteral("Operation not permitted");
        QTest::newRow("gone before open")
            << ENOENT << board::Access::Failed << QStringLiteral("No such file or directory");
        QTest::newRow("busy") << EBUSY << board::Access::Failed
                              << QStringLiteral("Device or resource busy");
        QTest::newRow("i/o error")
            << EIO << board::Access::Failed << QStringLiteral("Input/output error");
    }
    void deviceWithoutAccessIsClaimedWithoutReader() {
        QFETCH(int, error);
        QFETCH(board::Access, access);
        QFETCH(QString, text);
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.open_error = error});
        rig.Create();
        rig.controller->SetOnDeviceData(
            [](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) {});
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        QCOMPARE(device->AccessState(), access);
        QVERIFY(!device->HasReader());
        QCOMPARE(device->AccessError(), error);
        QCOMPARE(QString::fromStdString(device->AccessErrorText()), text);
        const std::uint8_t bytes[10] = {};
        QVERIFY(!device->WriteOutputReport(bytes, sizeof bytes));
        QCOMPARE(rig.backend.WriteCount(path), std::size_t{0});
        QCOMPARE(rig.backend.OpenHandles(), 0);
    }

    void accessGainedLaterIsPickedUpByTheNextNotification() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.open_error = EACCES});
        rig.Create();
        QCoreApplication::processEvents();
        rig.controller->SetOnDeviceData(
            [](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) {});
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
        rig.backend.SetOpenError(path, 0);
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 2);
        QCOMPARE(device->AccessState(), board::Access::ReadWrite);
        QVERIFY(device->HasReader());
        rig.watcher.Notify();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 2);
    }

    void inputReportsReachTheLoopThreadInOrderWhileItIsBusy() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        QList<Received> received;
        rig.controller->SetOnDeviceData([&](HidDevice&, std::uint8_t id, const std::uint8_t* data,
                                            std::size_t size) {
            if (received.isEmpty()) {
                // The loop's thread is busy here; the reader goes on taking what the board
                // sends rather than leaving it to the system's buffer, which drops reports.
                WaitUntil([&] { return rig.backend.InputsConsumed(path) == 4; }, false);
            }
            received.append({id, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                             QThread::currentThread() == qApp->thread(),
                             rig.backend.InputsConsumed(path)});
        });
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        QVERIFY(device->HasReader());
        rig.backend.PushInput(path, {0, 1, 0xAA});
        // Back in a read before the loop's thread has even seen the report.
        QVERIFY(WaitUntil(
            [&] {
                return rig.backend.InputsConsumed(path) == 1 && rig.backend.ReaderWaiting(path);
            },
            false));
        rig.backend.PushInput(path, {0, 0});
        rig.backend.PushInput(path, {5, 1, 2, 3});
        rig.backend.PushInput(path, {0});
        QTRY_COMPARE(received.size(), 4);
        QCOMPARE(received[0].report_id, 0);
        QCOMPARE(received[0].data, QByteArray("\x01\xAA"));
        QCOMPARE(received[0].consumed_when_handled, std::size_t{4});
        QCOMPARE(received[1].data, QByteArray("\x00", 1));
        QCOMPARE(received[2].report_id, 5);
        QCOMPARE(received[2].data, QByteArray("\x01\x02\x03"));
        QCOMPARE(received[3].data, QByteArray());
        for (const Received& report : received) {
            QVERIFY(report.on_ui_thread);
        }
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void aBacklogPastItsBoundKeepsTheNewestReports() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        constexpr std::size_t kBound = board::DeviceReader::kMaxBacklog;
        constexpr std::size_t kSent = kBound + 100;
        QList<int> received;
        rig.controller->SetOnDeviceData([&](HidDevice&, std::uint8_t, const std::uint8_t* data,
                                            std::size_t) { received << (data[0] << 8 | data[1]); });
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        // The loop's thread takes nothing until all have been read.
        for (std::size_t k = 0; k < kSent; ++k) {
            rig.backend.PushInput(path, {0, std::uint8_t(k >> 8), std::uint8_t(k)});
        }
        QVERIFY(WaitUntil([&] { return rig.backend.InputsConsumed(path) == kSent; }, false));
        QTRY_COMPARE(received.size(), qsizetype(kBound));
        for (qsizetype k = 0; k < received.size(); ++k) {
            QCOMPARE(received[k], int(kSent - kBound + std::size_t(k)));
        }
        rig.controller->CheckIn(device);
    }

    void idleReaderSleepsAndStopsWithoutWaiting() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        HidDevice* device = rig.Claim();
        QTRY_VERIFY(rig.backend.ReaderWaiting(path));
        const int reads = rig.backend.ReadAttempts(path);
        QTest::qWait(300);  // an idle reader does not come back on its own
        QCOMPARE(rig.backend.ReadAttempts(path), reads);
        QCOMPARE(rig.backend.OpenHandles(), 2);
        QElapsedTimer clock;
        clock.start();
        rig.controller->CheckIn(device);
        // Its read ends at once, so the thread closes its handle without any timeout.
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
        QVERIFY(clock.elapsed() < 3000);
    }

    void reportLongerThanDeclaredIsTruncated() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.input_length = 3});
        rig.Create();
        QByteArray got;
        rig.controller->SetOnDeviceData(
            [&](HidDevice&, std::uint8_t, const std::uint8_t* data, std::size_t size) {
                got = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
            });
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        rig.backend.PushInput(path, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QTRY_COMPARE(got, QByteArray("\x01\x02"));
    }

    void checkInWhileAReportIsHandedOverDoesNotWait() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        int delivered = 0;
        rig.controller->SetOnDeviceData(
            [&](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) { ++delivered; });
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        rig.backend.PushInput(path, {0, 1});
        // Wait without running the event loop: the reader then waits for its hand-off.
        for (int i = 0; i < 500 && rig.backend.InputsConsumed(path) == 0; ++i) {
            QThread::msleep(10);
        }
        QCOMPARE(rig.backend.InputsConsumed(path), std::size_t{1});
        QThread::msleep(20);
        rig.backend.Unplug(path);
        rig.controller->DeviceChange();
        rig.controller->CheckIn(device);
        QCOMPARE(rig.controller->Count(), std::size_t{0});
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }

    void readerEndsWhenReadsFailAndIsOpenedAgain() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.read_fails = true});
        rig.Create();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
        int delivered = 0;
        rig.controller->SetOnDeviceData(
            [&](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) { ++delivered; });
        HidDevice* device = rig.Claim();
        QVERIFY(device != nullptr);
        QTRY_VERIFY(!device->HasReader());
        // One failed read ends the reader: it does not spin on the failing handle.
        QCOMPARE(rig.backend.ReadAttempts(path), 1);
        QCOMPARE(rig.backend.OpenHandles(), 1);  // the writer's
        const std::uint8_t bytes[10] = {};
        QVERIFY(device->WriteOutputReport(bytes, sizeof bytes));
        QCOMPARE(rig.changes, 1);  // still there: the claim stays

        // The controller opens the reader again, a moment later.
        rig.backend.SetReadFails(path, false);
        QTRY_VERIFY(device->HasReader());
        rig.backend.PushInput(path, {0, 1});
        QTRY_COMPARE(delivered, 1);
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    // The cause of a failed read reaches the controller's owner, while the device stays claimed.
    void aFailedReadIsToldWithItsCause() {
        Rig rig;
        const std::string path =
            rig.backend.Plug(0x1FC9, 0x0003, {.read_fails = true, .read_error = EPROTO});
        rig.Create();
        QCoreApplication::processEvents();
        std::vector<int> causes;
        bool delivered_after_recovery = false;
        rig.controller->SetOnDeviceData(
            [&](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) {
                delivered_after_recovery = !causes.empty() && causes.back() == 0;
            });
        rig.controller->SetOnReadStatusChange(
            [&](HidDevice& device) { causes.push_back(device.ReaderError()); });
        HidDevice* device = rig.Claim();
        QVERIFY(device != nullptr);
        QTRY_VERIFY(!causes.empty());
        QCOMPARE(causes.front(), EPROTO);
        QVERIFY(device->CheckedOut());
        rig.backend.SetReadFails(path, false);
        QTRY_VERIFY(device->HasReader() && device->ReaderError() == 0);
        QCOMPARE(device->ReaderErrorText(), std::string());
        // The first report after it says that reads work again, before it is delivered.
        rig.backend.PushInput(path, {0, 1});
        QTRY_VERIFY(delivered_after_recovery);
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void readerThatEndsBecauseTheDeviceWentDropsTheClaim() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        QCoreApplication::processEvents();
        QCOMPARE(rig.changes, 1);
        rig.WithReader();
        HidDevice* device = rig.Claim();
        QVERIFY(device->HasReader());
        rig.backend.Unplug(path);  // and no watcher notification
        QTRY_COMPARE(rig.changes, 2);
        QVERIFY(!device->PluggedIn());
        QVERIFY(!device->HasReader());
        rig.controller->CheckIn(device);
        QCOMPARE(rig.controller->Count(), std::size_t{0});
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void readerWhoseOpenFailedIsRetried_data() {
        QTest::addColumn<bool>("notify");
        QTest::newRow("on the next notification") << true;
        QTest::newRow("by the periodic retry") << false;
    }
    void readerWhoseOpenFailedIsRetried() {
        QFETCH(bool, notify);
        Rig rig;
        const std::string path =
            rig.backend.Plug(0x1FC9, 0x0003, {.open_error = EMFILE, .opens_before_error = 1});
        rig.Create();
        QCoreApplication::processEvents();
        rig.WithReader();
        HidDevice* device = rig.Claim();
        QCOMPARE(device->AccessState(), board::Access::ReadWrite);  // the writer's open worked
        QVERIFY(!device->HasReader());
        QCOMPARE(device->ReaderError(), EMFILE);
        rig.backend.SetOpenError(path, 0);
        if (notify) {
            rig.watcher.Notify();
            QCoreApplication::processEvents();
            QVERIFY(device->HasReader());
        } else {
            QTRY_VERIFY(device->HasReader());
        }
        QCOMPARE(rig.backend.OpenHandles(), 2);
        QCOMPARE(device->ReaderError(), 0);
        rig.controller->CheckIn(device);
    }

    void theFirstReportIsOnItsWayBeforeTheReaderStarts() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        HidDevice* device = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(device, 0));
        // Both handles are open from the check-out on, so no report the board sends is lost.
        QCOMPARE(rig.backend.OpenCalls(path), 2);
        Rig::Submit(device, 7);
        QVERIFY(WaitUntil([&] { return rig.backend.WriteAttempts(path) == 1; }, false));
        QVERIFY(!device->HasReader());
        QCOMPARE(rig.backend.ReadAttempts(path), 0);
        QTRY_VERIFY(device->HasReader());
        QCOMPARE(rig.backend.OpenCalls(path), 2);
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void aTurnsReportsReachTheWriterTogetherAfterIt() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        HidDevice* device = rig.Claim();
        Rig::Submit(device, 9);  // the first after the check-out: at once, within the turn
        QVERIFY(WaitUntil([&] { return rig.backend.WriteAttempts(path) == 1; }, false));
        for (int red = 1; red <= 5; ++red) {
            Rig::Submit(device, std::uint8_t(red));
        }
        QVERIFY(device->WritePending());
        QThread::msleep(50);  // the turn has not ended: the writer has nothing more yet
        QCOMPARE(rig.backend.WriteAttempts(path), 1);
        QTRY_VERIFY(!device->WritePending());
        QCOMPARE(rig.RedsWritten(path), (QList<int>{9, 1, 5}));  // the turn's first, the newest
    }

    void writesKeepTheirOrderWhileTheBoardKeepsUp() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        HidDevice* device = rig.Claim();
        QList<int> expected;
        for (int red = 1; red <= 20; ++red) {
            Rig::Submit(device, std::uint8_t(red));
            expected << red;
            QTRY_VERIFY(!device->WritePending());
        }
        QCOMPARE(rig.RedsWritten(path), expected);
        QVERIFY(rig.statuses.isEmpty());
        QCOMPARE(device->WriteState(), board::WriteStatus::Responding);
    }

    void whileAWriteIsHeldTheNewestReportWaits() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.hold_writes = true});
        rig.Create();
        HidDevice* device = rig.Claim();
        // Lets the writes go after a long while, so that a hand-over that waited for the
        // board fails the checks below instead of hanging the test.
        std::atomic<bool> done = false;
        std::thread guard([&] {
            QDeadlineTimer deadline(10000);
            while (!done && !deadline.hasExpired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            rig.backend.ReleaseWrites(path);
        });
        Rig::Submit(device, 1);
        QVERIFY(WaitUntil([&] { return rig.backend.WritesHeld(path) == 1; }));
        for (int red = 2; red <= 9; ++red) {
            Rig::Submit(device, std::uint8_t(red));
            QCoreApplication::processEvents();  // each change in a turn of its own, as input comes
        }
        QCOMPARE(rig.backend.WritesHeld(path), 1);  // handed over while the board was held
        QVERIFY(device->WritePending());
        done = true;
        guard.join();
        QTRY_VERIFY(!device->WritePending());
        QCOMPARE(rig.RedsWritten(path), (QList<int>{1, 9}));
    }

    void aHeldWriteMakesTheDeviceStalledUntilTheNewestLands_data() {
        QTest::addColumn<int>("resultOnRelease");
        QTest::addColumn<QList<board::WriteStatus>>("statuses");
        QTest::addColumn<QList<int>>("written");
        using S = board::WriteStatus;
        QTest::newRow("completes") << -2 << QList<S>{S::Stalled, S::Responding} << QList<int>{1, 2};
        QTest::newRow("fails, then the board takes reports again")
            << -1 << QList<S>{S::Stalled, S::Failed, S::Responding} << QList<int>{2};
    }
    void aHeldWriteMakesTheDeviceStalledUntilTheNewestLands() {
        QFETCH(int, resultOnRelease);
        QFETCH(QList<board::WriteStatus>, statuses);
        QFETCH(QList<int>, written);
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.hold_writes = true});
        rig.Create();
        HidDevice* device = rig.Claim();
        QElapsedTimer clock;
        clock.start();
        Rig::Submit(device, 1);
        Rig::Submit(device, 2);
        QTRY_COMPARE_WITH_TIMEOUT(device->WriteState(), board::WriteStatus::Stalled, 5000);
        QVERIFY(clock.elapsed() >= HidController::kWriteStallTime.count());
        rig.backend.SetWriteResult(path, resultOnRelease);
        rig.backend.ReleaseWrites(path);
        if (resultOnRelease < -1) {
            QTRY_VERIFY(!device->WritePending());
        } else {
            QTRY_COMPARE(device->WriteState(), board::WriteStatus::Failed);
            QVERIFY(device->WritePending());
            rig.backend.SetWriteResult(path, -2);  // with no new report from the program
            QTRY_VERIFY(!device->WritePending());
        }
        QCOMPARE(rig.statuses, statuses);
        QCOMPARE(device->WriteState(), board::WriteStatus::Responding);
        QCOMPARE(rig.RedsWritten(path), written);
    }

    void failedWritesAreTriedAgainUntilTheNewestLands_data() {
        QTest::addColumn<int>("writeResult");
        QTest::addColumn<int>("writeError");
        QTest::newRow("write error") << -1 << EIO;
        QTest::newRow("broken pipe") << -1 << EPIPE;
        QTest::newRow("timeout that returns at once") << -1 << ETIMEDOUT;
        QTest::newRow("short write") << 4 << 0;
    }
    void failedWritesAreTriedAgainUntilTheNewestLands() {
        QFETCH(int, writeResult);
        QFETCH(int, writeError);
        Rig rig;
        const std::string path = rig.backend.Plug(
            0x1FC9, 0x0003, {.write_result = writeResult, .write_error = writeError});
        rig.Create();
        HidDevice* device = rig.Claim();
        QElapsedTimer clock;
        clock.start();
        Rig::Submit(device, 1);
        QTRY_COMPARE(device->WriteState(), board::WriteStatus::Failed);
        // Tried again with no new report, at a pace that backs off: 50, 100, 200 ms, ...
        QTRY_VERIFY(rig.backend.WriteAttempts(path) >= 3);
        QVERIFY(clock.elapsed() >= 150);
        const int tried = rig.backend.WriteAttempts(path);
        QVERIFY2(tried <= 2 + clock.elapsed() / 50, "tried again without pausing");
        Rig::Submit(device, 2);  // replaces the owed report
        Rig::Submit(device, 3);
        QVERIFY(device->WritePending());
        QCOMPARE(device->WriteState(), board::WriteStatus::Failed);
        rig.backend.SetWriteResult(path, -2);
        QTRY_COMPARE(device->WriteState(), board::WriteStatus::Responding);
        QVERIFY(!device->WritePending());
        const std::vector<Report> writes = rig.backend.Writes(path);  // short ones included
        QCOMPARE(writes.back().at(6), 3);
        QCOMPARE(std::count_if(writes.begin(), writes.end(),
                               [](const Report& report) { return report.size() == 10; }),
                 1);
        QCOMPARE(rig.statuses, (QList<board::WriteStatus>{board::WriteStatus::Failed,
                                                          board::WriteStatus::Responding}));
        const int attempts = rig.backend.WriteAttempts(path);
        QTest::qWait(200);
        QCOMPARE(rig.backend.WriteAttempts(path), attempts);  // nothing owed any more
    }

    void aWaitedWriteIsTriedOnce() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.write_result = -1});
        rig.Create();
        HidDevice* device = rig.Claim();
        const std::uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QVERIFY(!device->WriteOutputReport(bytes, sizeof bytes));
        QTest::qWait(200);
        QCOMPARE(rig.backend.WriteAttempts(path), 1);
        QVERIFY(!device->WritePending());
    }

    void releasingWithAWriteHeldDoesNotWaitAndLeavesNothing_data() { ReleaseKinds(); }
    void releasingWithAWriteHeldDoesNotWaitAndLeavesNothing() {
        QFETCH(bool, unplug);
        QFETCH(bool, destroy);
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        const ProcessResources before = ProcessResources::Settled();
        {
            Rig rig;
            const std::string path = rig.backend.Plug(0x1FC9, 0x0003, {.hold_writes = true});
            rig.Create();
            rig.WithReader();
            HidDevice* device = rig.Claim();
            QVERIFY(device->HasReader());
            Rig::Submit(device, 1);
            QVERIFY(WaitUntil([&] { return rig.backend.WritesHeld(path) == 1; }));
            Rig::Submit(device, 2);  // waits, and is dropped with the release
            if (unplug) {
                rig.backend.Unplug(path);  // as the kernel does, this fails the held write
                rig.controller->DeviceChange();
                QVERIFY(!device->PluggedIn());
            }
            if (destroy) {
                rig.controller.reset();
            } else {
                rig.controller->CheckIn(device);
            }
            if (!unplug) {
                QCOMPARE(rig.backend.WritesHeld(path), 1);  // released without waiting for it
                rig.backend.ReleaseWrites(path);
            }
            QTRY_COMPARE(rig.backend.OpenHandles(), 0);
            QCOMPARE(rig.RedsWritten(path), unplug ? QList<int>{} : QList<int>{1});
            QCoreApplication::processEvents();
        }
        QVERIFY(WaitUntil(
            [&] { return ProcessResources::Settled().owned_threads == before.owned_threads; }));
    }

    void anOpenTheSystemHoldsBackLeavesTheLoopFree_data() {
        QTest::addColumn<bool>("gone_meanwhile");
        QTest::addColumn<board::Access>("access");
        QTest::newRow("let go") << false << board::Access::ReadWrite;
        QTest::newRow("let go after the node went") << true << board::Access::Failed;
    }
    void anOpenTheSystemHoldsBackLeavesTheLoopFree() {
        QFETCH(bool, gone_meanwhile);
        QFETCH(board::Access, access);
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        QCoreApplication::processEvents();
        const int changes_before = rig.changes;
        rig.backend.HoldOpens();
        fakes::OpenHoldGuard guard(rig.backend);  // fails the test rather than hang it
        QElapsedTimer took;
        took.start();
        HidDevice* device = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(device, 0));
        const qint64 check_out_ms = took.elapsed();
        QCOMPARE(device->AccessState(), board::Access::Opening);
        QCOMPARE(rig.backend.OpensHeld(), 1);
        Rig::Submit(device, 1);  // no writer yet: nothing to write, and no second open
        rig.controller->DeviceChange();
        QCOMPARE(rig.backend.OpensHeld(), 1);
        QCOMPARE(rig.changes, changes_before);
        if (gone_meanwhile) {
            rig.backend.Unplug(path);  // the watcher has not told yet
        }
        guard.Disarm();
        QVERIFY2(check_out_ms < 4000, qPrintable(QString("waited %1 ms").arg(check_out_ms)));
        QTRY_COMPARE(device->AccessState(), access);
        QCOMPARE(rig.changes, changes_before + 1);  // told that Opening has ended
        if (!gone_meanwhile) {
            QTRY_VERIFY(device->HasReader());
            Rig::Submit(device, 2);
            QTRY_COMPARE(rig.RedsWritten(path), QList<int>{2});
            QCOMPARE(rig.backend.OpenCalls(path), 2);  // the writer's and the reader's
        }
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void whileOneBoardsOpenIsHeldAnotherChecksOutWithinTheOpenWait() {
        constexpr std::chrono::milliseconds kWait{500};
        Rig rig;
        const std::string held = rig.backend.Plug(0x1FC9, 0x0003);
        const std::string other = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        rig.controller->SetOpenWait(kWait);
        QCoreApplication::processEvents();
        rig.backend.HoldOpens();
        fakes::OpenHoldGuard guard(rig.backend);  // lets the opens go after 5 s at the latest
        HidDevice* first = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(first, 0));
        QCOMPARE(first->AccessState(), board::Access::Opening);
        QElapsedTimer took;
        took.start();
        HidDevice* second = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(second, 1));
        const qint64 check_out_ms = took.elapsed();
        QVERIFY2(check_out_ms < kWait.count(),
                 qPrintable(QString("waited %1 ms for the held open").arg(check_out_ms)));
        QCOMPARE(second->AccessState(), board::Access::Opening);
        guard.Disarm();
        QTRY_COMPARE(first->AccessState(), board::Access::ReadWrite);
        QTRY_COMPARE(second->AccessState(), board::Access::ReadWrite);
        QTRY_VERIFY(first->HasReader() && second->HasReader());
        Rig::Submit(second, 3);
        QTRY_COMPARE(rig.RedsWritten(other), QList<int>{3});
        QCOMPARE(rig.backend.WriteCount(held), std::size_t{0});
        rig.controller->CheckIn(first);
        rig.controller->CheckIn(second);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void afterALateOpenTheClaimsReportIsOnItsWayBeforeTheReaderStarts() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.WithReader();
        QCoreApplication::processEvents();
        rig.backend.HoldOpens();
        fakes::OpenHoldGuard guard(rig.backend);
        HidDevice* device = nullptr;
        QVERIFY(rig.controller->CheckOutByIndex(device, 0));
        QCOMPARE(device->AccessState(), board::Access::Opening);
        bool on_its_way = false;
        bool reading = true;
        rig.controller->SetOnDeviceChange([&] {
            // As a window does once the open has come: it sends the claim's report. The
            // writer has it before this handler returns, the reader not yet begun.
            if (device->AccessState() != board::Access::ReadWrite) return;
            Rig::Submit(device, 7);
            on_its_way = WaitUntil([&] { return rig.backend.WriteAttempts(path) == 1; }, false);
            reading = device->HasReader() || rig.backend.ReadAttempts(path) > 0;
        });
        guard.Disarm();
        QTRY_VERIFY(device->HasReader());
        QVERIFY(on_its_way);
        QVERIFY(!reading);
        QCOMPARE(rig.RedsWritten(path), QList<int>{7});
        QCOMPARE(rig.backend.OpenCalls(path), 2);  // the writer's and the reader's
        rig.controller->CheckIn(device);
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
    }

    void aReleaseWhileAnOpenIsHeldClosesWhatItOpensLater_data() { ReleaseKinds(); }
    void aReleaseWhileAnOpenIsHeldClosesWhatItOpensLater() {
        QFETCH(bool, unplug);
        QFETCH(bool, destroy);
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        const ProcessResources before = ProcessResources::Settled();
        {
            Rig rig;
            const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
            rig.Create();
            rig.WithReader();
            QCoreApplication::processEvents();
            const int changes_before = rig.changes;
            rig.backend.HoldOpens();
            HidDevice* device = nullptr;
            QVERIFY(rig.controller->CheckOutByIndex(device, 0));
            QCOMPARE(device->AccessState(), board::Access::Opening);
            if (unplug) {
                rig.backend.Unplug(path);
                rig.controller->DeviceChange();
                QVERIFY(!device->PluggedIn());
            }
            if (destroy) {
                rig.controller.reset();
            } else {
                rig.controller->CheckIn(device);
            }
            QCOMPARE(rig.backend.OpensHeld(), 1);  // released without waiting for it
            rig.backend.ReleaseOpens();  // a board still there is opened, and closed again
            QTRY_COMPARE(rig.backend.OpensHeld(), 0);
            QTRY_COMPARE(rig.backend.OpenHandles(), 0);
            QCoreApplication::processEvents();
            QCOMPARE(rig.changes, changes_before + (unplug ? 1 : 0));
            QCOMPARE(rig.backend.OpenCalls(path), 1);  // the one held; nothing opened after
        }
        QVERIFY(WaitUntil(
            [&] { return ProcessResources::Settled().owned_threads == before.owned_threads; }));
    }

    void destroyingTheControllerStopsReadersAndClosesHandles() {
        Rig rig;
        const std::string path = rig.backend.Plug(0x1FC9, 0x0003);
        rig.Create();
        rig.controller->SetOnDeviceData(
            [](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) {});
        HidDevice* device = nullptr;
        QVERIFY(rig.CheckOut(device));
        rig.backend.PushInput(path, {0, 1});
        QTRY_COMPARE(rig.backend.InputsConsumed(path), std::size_t{1});
        rig.controller.reset();
        QVERIFY(!rig.watcher.started());
        QTRY_COMPARE(rig.backend.OpenHandles(), 0);
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(HidControllerTest)
#include "hid_controller_test.moc"
