// SPDX-License-Identifier: MIT
#include "board/linux/udev_watcher.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <cerrno>
#include <cstring>

#include "tests/soak/process_resources.h"
#include "ui/qt_event_loop.h"

namespace {

/// The program's event loop, noting which descriptors are watched and for how long.
class RecordingLoop final : public board::EventLoop {
public:
    int watched = 0;  ///< subscriptions alive
    int last_fd = -1;

    void Post(std::function<void()> fn) override { loop_.Post(std::move(fn)); }
    std::unique_ptr<board::Subscription> WatchReadable(int fd, std::function<void()> fn) override {
        last_fd = fd;
        return std::make_unique<Counted>(*this, loop_.WatchReadable(fd, std::move(fn)));
    }
    std::unique_ptr<board::Subscription> Every(std::chrono::milliseconds interval,
                                               std::function<void()> fn) override {
        return loop_.Every(interval, std::move(fn));
    }

private:
    struct Counted final : board::Subscription {
        Counted(RecordingLoop& loop, std::unique_ptr<board::Subscription> inner)
            : loop(loop), inner(std::move(inner)) {
            ++loop.watched;
        }
        ~Counted() override { --loop.watched; }
        RecordingLoop& loop;
        std::unique_ptr<board::Subscription> inner;
    };
    QtEventLoop loop_;
};

int OpenDescriptors() {
    return ProcessResources::Now().descriptors;
}

/// Why a kernel uevent socket cannot be had here, or empty if it can.
QByteArray UeventSocketUnavailable() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return QByteArray("netlink uevent socket refused: ") + std::strerror(errno);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    close(fd);
    if (!bound) return QByteArray("netlink uevent bind refused: ") + std::strerror(error);
    return {};
}

bool UdevdRuns() {
    return access("/run/udev/control", F_OK) == 0;
}

}  // namespace

class UdevWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startsStopsRestarts_data();
    void startsStopsRestarts();
    void stopsWhenDestroyed();
    void failsCleanly_data();
    void failsCleanly();
};

void UdevWatcherTest::init() {
    const QByteArray reason = UeventSocketUnavailable();
    if (!reason.isEmpty() && QByteArray(QTest::currentTestFunction()) != "failsCleanly") {
        QSKIP(reason.constData());
    }
}

void UdevWatcherTest::startsStopsRestarts_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("used");
    QTest::newRow("automatic") << QString() << (UdevdRuns() ? "udev" : "kernel");
    QTest::newRow("udev, even without udevd") << "udev"
                                              << "udev";
    QTest::newRow("kernel") << "kernel"
                            << "kernel";
}

void UdevWatcherTest::startsStopsRestarts() {
    QFETCH(QString, requested);
    QFETCH(QString, used);
    RecordingLoop loop;
    board::UdevWatcher watcher(requested.toStdString());
    const int descriptors_before = OpenDescriptors();

    for (int round = 0; round < 2; ++round) {
        QVERIFY(watcher.Start(loop, [] {}));
        QCOMPARE(QString::fromStdString(watcher.Source()), used);
        QCOMPARE(loop.watched, 1);
        int domain = 0;
        socklen_t length = sizeof domain;
        QCOMPARE(getsockopt(loop.last_fd, SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
        QCOMPARE(domain, AF_NETLINK);
        QVERIFY(fcntl(loop.last_fd, F_GETFL) & O_NONBLOCK);

        watcher.Stop();
        QCOMPARE(loop.watched, 0);
        QVERIFY(watcher.Source().empty());
        QCOMPARE(OpenDescriptors(), descriptors_before);
    }
    watcher.Stop();  // stopping a stopped watcher is harmless
}

void UdevWatcherTest::stopsWhenDestroyed() {
    RecordingLoop loop;
    const int descriptors_before = OpenDescriptors();
    {
        board::UdevWatcher watcher("kernel");
        QVERIFY(watcher.Start(loop, [] {}));
        QVERIFY(watcher.Start(loop, [] {}));  // a second start replaces the first monitor
        QCOMPARE(loop.watched, 1);
    }
    QCOMPARE(loop.watched, 0);
    QCOMPARE(OpenDescriptors(), descriptors_before);
}

void UdevWatcherTest::failsCleanly_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("monitorFails");
    QTest::newRow("unknown source") << "no-such-source" << false;
    QTest::newRow("no monitor") << "kernel" << true;
}

void UdevWatcherTest::failsCleanly() {
    QFETCH(QString, source);
    QFETCH(bool, monitorFails);
    RecordingLoop loop;
    board::UdevWatcher::MonitorFactory factory;
    if (monitorFails) factory = [](udev*, const char*) -> udev_monitor* { return nullptr; };
    board::UdevWatcher watcher(source.toStdString(), factory);
    const int descriptors_before = OpenDescriptors();

    QVERIFY(!watcher.Start(loop, [] { QFAIL("reported a change"); }));
    QCOMPARE(loop.watched, 0);
    QVERIFY(watcher.Source().empty());
    QCOMPARE(OpenDescriptors(), descriptors_before);
}

QTEST_GUILESS_MAIN(UdevWatcherTest)
#include "udev_watcher_test.moc"
