// SPDX-License-Identifier: MIT
#include "board/device_reader.h"

#include <QtTest>
#include <memory>
#include <vector>

#include "tests/fakes/kernel_queue_handle.h"
#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using fakes::KernelQueueHandle;
using Report = KernelQueueHandle::Report;

namespace {

/// Report @p n of a bounce: the switch pressed (0) on even numbers, its number after it.
Report BounceReport(int n) {
    return {0, static_cast<std::uint8_t>(n % 2 == 0 ? 0 : 1), static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n >> 8)};
}

/// A reader on a KernelQueueHandle, with what it handed over.
struct Rig {
    explicit Rig(std::shared_ptr<KernelQueueHandle::Device> shared) : device(std::move(shared)) {
        reader = std::make_unique<board::DeviceReader>(
            std::make_unique<KernelQueueHandle>(device), loop,
            [this](const Report& report) { delivered.push_back(report); }, [] {});
    }

    /// Holds the reader off the device while it sends reports @p first to @p first + @p count
    /// - 1, then lets it read: returns once it has read them all and everything it handed over
    /// has been handled.
    bool Burst(int first, int count) {
        device->Hold();
        for (int n = first; n < first + count; ++n) device->Send(BounceReport(n));
        device->Release();
        return Settled();
    }
    bool Settled() {
        return WaitUntil([&] { return device->ReaderWaiting() && !reader->Pending(); });
    }

    QtEventLoop loop;
    std::shared_ptr<KernelQueueHandle::Device> device;
    std::vector<Report> delivered;
    std::unique_ptr<board::DeviceReader> reader;
};

}  // namespace

class DeviceReaderTest : public QObject {
    Q_OBJECT
private slots:
    void endsOnTheDevicesLastReport_data();
    void endsOnTheDevicesLastReport();
    void aRefusingDeviceIsAskedOnce();
};

void DeviceReaderTest::endsOnTheDevicesLastReport_data() {
    QTest::addColumn<bool>("tells_bound");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("asks");           // per burst
    QTest::addColumn<int>("handed");         // reports handed over per burst
    QTest::addColumn<bool>("ends_on_last");  // on the last report sent
    // 301 changes while the reader is held: the system keeps the first 63 and drops the rest.
    QTest::newRow("lost reports, the device answers") << true << true << 301 << 1 << 64 << true;
    QTest::newRow("lost reports, the system keeps no known bound")
        << false << true << 301 << 0 << 63 << false;
    QTest::newRow("lost reports, the device refuses") << true << false << 301 << 1 << 63 << false;
    // As many as the system keeps, none lost: the answer is the last report read.
    QTest::newRow("a full queue, nothing lost") << true << true << 63 << 1 << 63 << true;
    QTest::newRow("fewer than the system keeps") << true << true << 62 << 0 << 62 << true;
}

void DeviceReaderTest::endsOnTheDevicesLastReport() {
    QFETCH(bool, tells_bound);
    QFETCH(bool, answers);
    QFETCH(int, sent);
    QFETCH(int, asks);
    QFETCH(int, handed);
    QFETCH(bool, ends_on_last);
    auto device = std::make_shared<KernelQueueHandle::Device>();
    device->tells_bound = tells_bound;
    device->answers = answers;
    Rig rig(device);
    QVERIFY(rig.Settled());
    QVERIFY(rig.Burst(0, sent));
    QCOMPARE(int(rig.delivered.size()), handed);
    QCOMPARE(device->Asked(), asks);
    QCOMPARE(device->Dropped(), std::size_t(std::max(0, sent - 63)));
    // The reports read come first, in order.
    for (int n = 0; n < std::min(sent, 63); ++n) QCOMPARE(rig.delivered[n], BounceReport(n));
    const Report stale = BounceReport(std::min(sent, 63) - 1);
    QCOMPARE(rig.delivered.back(), ends_on_last ? BounceReport(sent - 1) : stale);
}

void DeviceReaderTest::aRefusingDeviceIsAskedOnce() {
    auto device = std::make_shared<KernelQueueHandle::Device>();
    device->answers = false;
    Rig rig(device);
    QVERIFY(rig.Settled());
    QVERIFY(rig.Burst(0, 301));
    QVERIFY(rig.Burst(1000, 301));
    QCOMPARE(device->Asked(), 1);
    QCOMPARE(rig.delivered.back(), BounceReport(1062));
    // The device's next report sets the reader right.
    device->Send(BounceReport(5000));
    QVERIFY(rig.Settled());
    QCOMPARE(rig.delivered.back(), BounceReport(5000));

    // One that answers is asked after every burst that may have lost reports.
    auto answering = std::make_shared<KernelQueueHandle::Device>();
    Rig again(answering);
    QVERIFY(again.Settled());
    QVERIFY(again.Burst(0, 301));
    QVERIFY(again.Burst(1000, 301));
    QCOMPARE(answering->Asked(), 2);
    QCOMPARE(again.delivered.back(), BounceReport(1300));
}

QTEST_GUILESS_MAIN(DeviceReaderTest)
#include "device_reader_test.moc"
