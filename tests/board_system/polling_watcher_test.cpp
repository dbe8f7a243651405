// SPDX-License-Identifier: MIT
#include "board/polling_watcher.h"

#include <QTest>

#include "stub_backend.h"
#include "ui/qt_event_loop.h"

using Devices = std::vector<board::HidDeviceInfo>;
Q_DECLARE_METATYPE(Devices)

namespace {

constexpr std::chrono::milliseconds kInterval(5);

board::HidDeviceInfo Device(const char* path, const char* instance) {
    return board::HidDeviceInfo{path, instance, 0x1FC9, 0x0003};
}

}  // namespace

class PollingWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void notifiesOnChange_data();
    void notifiesOnChange();
    void restartTakesPresentDevicesAsStart();
};

void PollingWatcherTest::notifiesOnChange_data() {
    QTest::addColumn<Devices>("before");
    QTest::addColumn<Devices>("after");
    QTest::addColumn<int>("notifications");

    const auto a = Device("/dev/hidraw0", "0003:1FC9:0003.0001");
    const auto a_replugged = Device("/dev/hidraw0", "0003:1FC9:0003.0002");
    const auto b = Device("/dev/hidraw1", "0003:046D:C52B.0003");
    QTest::newRow("added") << Devices{a} << Devices{a, b} << 1;
    QTest::newRow("first device added") << Devices{} << Devices{a} << 1;
    QTest::newRow("removed") << Devices{a, b} << Devices{b} << 1;
    QTest::newRow("last device removed") << Devices{a} << Devices{} << 1;
    QTest::newRow("replugged on the same path") << Devices{a} << Devices{a_replugged} << 1;
    QTest::newRow("unchanged") << Devices{a, b} << Devices{a, b} << 0;
    QTest::newRow("listed in another order") << Devices{a, b} << Devices{b, a} << 0;
    QTest::newRow("nothing, ever") << Devices{} << Devices{} << 0;
}

void PollingWatcherTest::notifiesOnChange() {
    QFETCH(Devices, before);
    QFETCH(Devices, after);
    QFETCH(int, notifications);
    StubBackend backend;
    backend.devices = before;
    QtEventLoop loop;
    board::PollingWatcher watcher(backend, kInterval);
    int notified = 0;

    QVERIFY(watcher.Start(loop, [&] { ++notified; }));
    QCOMPARE(backend.enumerations, 1);  // the starting set
    backend.devices = after;
    // Several polls after the change: a change is reported once, not on every poll.
    QTRY_VERIFY(backend.enumerations >= 5);
    QCOMPARE(notified, notifications);
}

void PollingWatcherTest::restartTakesPresentDevicesAsStart() {
    StubBackend backend;
    QtEventLoop loop;
    board::PollingWatcher watcher(backend, kInterval);
    int first = 0;
    int second = 0;
    QVERIFY(watcher.Start(loop, [&] { ++first; }));
    watcher.Stop();
    backend.devices = {Device("/dev/hidraw0", "0003:1FC9:0003.0001")};

    QVERIFY(watcher.Start(loop, [&] { ++second; }));
    const int polls_at_start = backend.enumerations;
    QTRY_VERIFY(backend.enumerations >= polls_at_start + 3);
    QCOMPARE(first, 0);
    QCOMPARE(second, 0);

    backend.devices.clear();
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 0);
}

QTEST_GUILESS_MAIN(PollingWatcherTest)
#include "polling_watcher_test.moc"
