// SPDX-License-Identifier: MIT
#include <QTest>

#include "board/fallback_watcher.h"
#include "board/linux/system_factory.h"
#include "board/linux/udev_watcher.h"
#include "board/polling_watcher.h"
#include "stub_backend.h"
#include "ui/qt_event_loop.h"

namespace {

/// A watcher that starts or not as told, counting its starts and stops.
class ScriptedWatcher final : public board::DeviceWatcher {
public:
    explicit ScriptedWatcher(bool starts) : starts_(starts) {}
    bool Start(board::EventLoop&, std::function<void()> on_changed) override {
        ++starts;
        running = starts_;
        if (running) on_changed_ = std::move(on_changed);
        return starts_;
    }
    void Stop() override {
        if (running) ++stops;
        running = false;
    }
    /// Notifies, telling @p changes while the notification runs.
    void Report(std::optional<board::DeviceChanges> changes = std::nullopt) {
        last_changes_ = std::move(changes);
        if (running) on_changed_();
        last_changes_.reset();
    }
    std::optional<board::DeviceChanges> LastChanges() const override { return last_changes_; }

    int starts = 0;
    int stops = 0;
    bool running = false;

private:
    bool starts_;
    std::function<void()> on_changed_;
    std::optional<board::DeviceChanges> last_changes_;
};

}  // namespace

class SystemWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void startsFirstThatWorks_data();
    void startsFirstThatWorks();
    void fallsBackToPollingWhenUdevCannotStart();
    void keepsUdevWhenItStarts();
    void systemWatcherStartsHere();
};

void SystemWatcherTest::startsFirstThatWorks_data() {
    QTest::addColumn<bool>("primaryStarts");
    QTest::addColumn<bool>("fallbackStarts");
    QTest::addColumn<bool>("primaryUsed");
    QTest::addColumn<bool>("fallbackUsed");
    QTest::newRow("primary works") << true << true << true << false;
    QTest::newRow("primary fails") << false << true << false << true;
    QTest::newRow("both fail") << false << false << false << false;
}

void SystemWatcherTest::startsFirstThatWorks() {
    QFETCH(bool, primaryStarts);
    QFETCH(bool, fallbackStarts);
    QFETCH(bool, primaryUsed);
    QFETCH(bool, fallbackUsed);
    auto primary_owned = std::make_unique<ScriptedWatcher>(primaryStarts);
    auto fallback_owned = std::make_unique<ScriptedWatcher>(fallbackStarts);
    ScriptedWatcher& primary = *primary_owned;
    ScriptedWatcher& fallback = *fallback_owned;
    board::FallbackWatcher watcher(std::move(primary_owned), std::move(fallback_owned));
    QtEventLoop loop;
    int notified = 0;
    std::vector<std::string> told;  // what the notifications said was added

    QCOMPARE(watcher.Start(loop,
                           [&] {
                               ++notified;
                               const auto changes = watcher.LastChanges();
                               told.push_back(changes ? changes->added.at(0) : "(not told)");
                           }),
             primaryUsed || fallbackUsed);
    QCOMPARE(primary.running, primaryUsed);
    QCOMPARE(fallback.running, fallbackUsed);
    QCOMPARE(fallback.starts, primaryStarts ? 0 : 1);

    // The nodes the running watcher's events named reach the controller through this one.
    primary.Report(board::DeviceChanges{{"/dev/hidraw1"}, {}});
    fallback.Report(board::DeviceChanges{{"/dev/hidraw2"}, {}});
    QCOMPARE(notified, primaryUsed || fallbackUsed ? 1 : 0);
    if (primaryUsed) QCOMPARE(told, std::vector<std::string>{"/dev/hidraw1"});
    if (fallbackUsed) QCOMPARE(told, std::vector<std::string>{"/dev/hidraw2"});
    QVERIFY(!watcher.LastChanges());

    watcher.Stop();
    QVERIFY(!primary.running);
    QVERIFY(!fallback.running);
    QCOMPARE(primary.stops + fallback.stops, primaryUsed || fallbackUsed ? 1 : 0);
}

void SystemWatcherTest::fallsBackToPollingWhenUdevCannotStart() {
    StubBackend backend;
    QtEventLoop loop;
    board::FallbackWatcher watcher(
        std::make_unique<board::UdevWatcher>("no-such-source"),
        std::make_unique<board::PollingWatcher>(backend, std::chrono::milliseconds(5)));
    int notified = 0;
    QVERIFY(watcher.Start(loop, [&] { ++notified; }));
    QCOMPARE(backend.enumerations, 1);  // polling took its starting set

    backend.devices = {board::HidDeviceInfo{"/dev/hidraw0", "0003:1FC9:0003.0001", 0x1FC9, 3}};
    QTRY_COMPARE(notified, 1);
}

void SystemWatcherTest::keepsUdevWhenItStarts() {
    StubBackend backend;
    QtEventLoop loop;
    auto udev_owned = std::make_unique<board::UdevWatcher>("kernel");
    board::UdevWatcher& udev = *udev_owned;
    board::FallbackWatcher watcher(std::move(udev_owned),
                                   std::make_unique<board::PollingWatcher>(backend));
    if (!watcher.Start(loop, [] {})) QSKIP("no watcher starts here: netlink uevents refused?");
    if (udev.Source().empty()) QSKIP("the udev monitor cannot start here (netlink refused)");
    QCOMPARE(backend.enumerations, 0);  // polling never started
}

void SystemWatcherTest::systemWatcherStartsHere() {
    // The udev monitor when it can start here, the polling fallback otherwise.
    StubBackend backend;
    QtEventLoop loop;
    board::UdevWatcher monitor;
    const bool monitor_starts = monitor.Start(loop, [] {});
    monitor.Stop();

    const auto watcher = board::MakeSystemWatcher(backend);
    const auto* fallback = dynamic_cast<const board::FallbackWatcher*>(watcher.get());
    QVERIFY(fallback != nullptr);
    QVERIFY(watcher->Start(loop, [] {}));
    if (monitor_starts) {
        const auto* udev = dynamic_cast<const board::UdevWatcher*>(fallback->Active());
        QVERIFY2(udev != nullptr, "the udev monitor starts here, but another watcher runs");
        qInfo("the udev monitor runs, on the \"%s\" source", udev->Source().c_str());
        QCOMPARE(backend.enumerations, 0);
    } else {
        QVERIFY2(dynamic_cast<const board::PollingWatcher*>(fallback->Active()) != nullptr,
                 "the udev monitor cannot start here, but polling does not run");
        qInfo("the udev monitor cannot start here; polling runs");
        QCOMPARE(backend.enumerations, 1);
    }
    watcher->Stop();
    QVERIFY(fallback->Active() == nullptr);
}

QTEST_GUILESS_MAIN(SystemWatcherTest)
#include "system_watcher_test.moc"
