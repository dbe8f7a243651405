// SPDX-License-Identifier: MIT
#include "board/linux/udev_watcher.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "private_namespaces.h"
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

/// Why this process has no network namespace of its own (root alone may send udev events;
/// sent there, they reach no listener but ours), or empty once it has one.
QByteArray private_network_refused = "not tried";

/// Why this process has no mount namespace of its own, whose mounts reach no other program, or
/// empty once it has one.
QByteArray private_mounts_refused = "not tried";

std::string EnterPrivateMounts() {
    if (std::string refused = EnterPrivateNamespaces(CLONE_NEWNS); !refused.empty()) {
        return refused;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
}

/// MurmurHash2, as udevd hashes a subsystem name for the monitors' socket filters.
std::uint32_t SubsystemHash(const std::string& text) {
    constexpr std::uint32_t kMultiplier = 0x5bd1e995;
    auto length = static_cast<std::uint32_t>(text.size());
    std::uint32_t hash = length;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (; length >= 4; data += 4, length -= 4) {
        std::uint32_t word = static_cast<std::uint32_t>(data[0]) | (data[1] << 8) |
                             (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
        word *= kMultiplier;
        word ^= word >> 24;
        word *= kMultiplier;
        hash = (hash * kMultiplier) ^ word;
    }
    switch (length) {
        case 3:
            hash ^= static_cast<std::uint32_t>(data[2]) << 16;
            [[fallthrough]];
        case 2:
            hash ^= static_cast<std::uint32_t>(data[1]) << 8;
            [[fallthrough]];
        case 1:
            hash ^= data[0];
            hash *= kMultiplier;
    }
    hash ^= hash >> 13;
    hash *= kMultiplier;
    hash ^= hash >> 15;
    return hash;
}

/// The netlink multicast group udevd sends its processed events to.
constexpr unsigned kUdevGroup = 2;

/// Sends device events as udevd does once its rules have run: a libudev header, then the
/// event's properties.
class UdevEventSender {
public:
    UdevEventSender() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT)) {}
    ~UdevEventSender() {
        if (fd_ >= 0) close(fd_);
    }
    UdevEventSender(const UdevEventSender&) = delete;
    UdevEventSender& operator=(const UdevEventSender&) = delete;

    /// Sends one event for the device at @p devpath; false if the kernel refused it.
    bool Send(const std::string& action, const std::string& subsystem, const std::string& devpath) {
        std::string properties;
        const std::string devname = "/dev/" + devpath.substr(devpath.rfind('/') + 1);
        for (const std::string& property :
             {"ACTION=" + action, "DEVPATH=" + devpath, "SUBSYSTEM=" + subsystem,
              "DEVNAME=" + devname, "SEQNUM=" + std::to_string(++seqnum_)}) {
            properties += property;
            properties += '\0';
        }
        Header header{};
        std::memcpy(header.prefix, "libudev", 8);
        header.magic = htobe32(0xfeedcafe);
        header.header_size = sizeof header;
        header.properties_off = sizeof header;
        header.properties_len = static_cast<unsigned>(properties.size());
        header.filter_subsystem_hash = htobe32(SubsystemHash(subsystem));

        std::vector<char> message(sizeof header + properties.size());
        std::memcpy(message.data(), &header, sizeof header);
        std::memcpy(message.data() + sizeof header, properties.data(), properties.size());
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_groups = 1U << (kUdevGroup - 1);
        return sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(message.size());
    }

private:
    struct Header {
        char prefix[8];
        unsigned magic;
        unsigned header_size;
        unsigned properties_off;
        unsigned properties_len;
        unsigned filter_subsystem_hash;
        unsigned filter_devtype_hash;
        unsigned filter_tag_bloom_hi;
        unsigned filter_tag_bloom_lo;
    };
    int fd_;
    unsigned long long seqnum_ = 0;
};

constexpr const char* kHidrawDevpath =
    "/devices/virtual/misc/uhid/0003:1FC9:0003.0001/hidraw/hidraw0";

/// Whether @p fd has nothing left to read.
bool Drained(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 0;
}

/// Starts @p watcher on the "udev" source, listening as a program does while udevd runs.
/// libudev leaves such a monitor out of udevd's group when it finds no udevd (as in a
/// container), so the monitor's socket is added to the group here too.
bool StartOnUdevEvents(board::UdevWatcher& watcher, RecordingLoop& loop,
                       std::function<void()> on_changed) {
    if (!watcher.Start(loop, std::move(on_changed))) return false;
    const int group = kUdevGroup;
    return setsockopt(loop.last_fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) == 0;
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
    void reportsDeviceEvents_data();
    void reportsDeviceEvents();
    void reportsABatchOnce();
    void reportsLostEvents();
    void nodesThatBecomeOpenableAreReportedAsAdded();
    void nodesNotOpenableYetAreNotReported();
};

void UdevWatcherTest::init() {
    const QByteArray test = QTest::currentTestFunction();
    const QByteArray reason = UeventSocketUnavailable();
    if (!reason.isEmpty() && test != "failsCleanly") QSKIP(reason.constData());
    if (!private_network_refused.isEmpty() && test.startsWith("reports")) {
        QSKIP("sending udev events needs a network namespace of our own: " +
              private_network_refused);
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

void UdevWatcherTest::reportsDeviceEvents_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subsystem");
    QTest::addColumn<int>("notifications");
    QTest::newRow("add") << "add"
                         << "hidraw" << 1;
    QTest::newRow("remove") << "remove"
                            << "hidraw" << 1;
    QTest::newRow("change (permissions applied again)") << "change"
                                                        << "hidraw" << 1;
    QTest::newRow("bind, no change to the nodes") << "bind"
                                                  << "hidraw" << 0;
    QTest::newRow("another subsystem") << "add"
                                       << "input" << 0;
}

void UdevWatcherTest::reportsDeviceEvents() {
    QFETCH(QString, action);
    QFETCH(QString, subsystem);
    QFETCH(int, notifications);
    RecordingLoop loop;
    board::UdevWatcher watcher("udev");
    int notified = 0;
    QVERIFY(StartOnUdevEvents(watcher, loop, [&] { ++notified; }));
    UdevEventSender udevd;

    QVERIFY(udevd.Send(action.toStdString(), subsystem.toStdString(), kHidrawDevpath));
    if (notifications > 0) QTRY_COMPARE(notified, notifications);
    QTRY_VERIFY(Drained(loop.last_fd));  // every event read; what it reported, it has reported
    QCOMPARE(notified, notifications);
}

void UdevWatcherTest::reportsABatchOnce() {
    RecordingLoop loop;
    board::UdevWatcher watcher("udev");
    int notified = 0;
    std::optional<board::DeviceChanges> changes;
    QVERIFY(StartOnUdevEvents(watcher, loop, [&] {
        ++notified;
        changes = watcher.LastChanges();
    }));
    UdevEventSender udevd;

    // All queued before the event loop runs again: one batch, with the nodes it names.
    for (const char* action : {"remove", "add", "change", "bind"}) {
        QVERIFY(udevd.Send(action, "hidraw", kHidrawDevpath));
    }
    QTRY_VERIFY(Drained(loop.last_fd));
    QCOMPARE(notified, 1);
    QVERIFY(changes.has_value());
    QCOMPARE(changes->removed, std::vector<std::string>{"/dev/hidraw0"});
    QCOMPARE(changes->added, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw0"}));
    QVERIFY(!watcher.LastChanges().has_value());  // outside the notification

    QVERIFY(udevd.Send("remove", "hidraw", kHidrawDevpath));
    QTRY_COMPARE(notified, 2);
}

void UdevWatcherTest::reportsLostEvents() {
    // More events than the socket holds: the kernel drops the rest and says so (ENOBUFS).
    // None of those that arrive is a change, yet a lost one may have been.
    RecordingLoop loop;
    board::UdevWatcher watcher("udev");
    int notified = 0;
    bool knew_changes = true;
    QVERIFY(StartOnUdevEvents(watcher, loop, [&] {
        ++notified;
        knew_changes = watcher.LastChanges().has_value();
    }));
    const int small = 4096;
    QCOMPARE(setsockopt(loop.last_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    UdevEventSender udevd;

    for (int event = 0; event < 200; ++event) {
        QVERIFY(udevd.Send("bind", "hidraw", kHidrawDevpath));
    }
    QVERIFY(!Drained(loop.last_fd));
    QTRY_COMPARE(notified, 1);
    QTRY_VERIFY(Drained(loop.last_fd));
    QCOMPARE(notified, 1);
    QVERIFY(!knew_changes);  // lost events: anything may have changed
}

void UdevWatcherTest::nodesThatBecomeOpenableAreReportedAsAdded() {
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    const std::string dir = dev.path().toStdString();
    RecordingLoop loop;
    board::UdevWatcher watcher("kernel", {}, dir);
    std::vector<std::vector<std::string>> told;  // the nodes each notification added
    QVERIFY(watcher.Start(loop, [&] {
        const auto changes = watcher.LastChanges();
        QVERIFY(changes.has_value());
        QVERIFY(changes->removed.empty());
        told.push_back(changes->added);
    }));
    QCOMPARE(loop.watched, 2);
    const int node_events = loop.last_fd;
    const auto settled = [&] {
        QTRY_VERIFY(Drained(node_events));
        QCoreApplication::processEvents();
    };

    std::ofstream(dir + "/ttyS9");  // not a HID node
    settled();
    QVERIFY(told.empty());

    std::ofstream(dir + "/hidraw5");  // created openable, as for root
    QTRY_COMPARE(told.size(), std::size_t{1});
    QCOMPARE(told.back(), std::vector<std::string>{dir + "/hidraw5"});

    QCOMPARE(::chmod((dir + "/hidraw5").c_str(), 0660), 0);  // new permissions, as udevd sets
    QTRY_COMPARE(told.size(), std::size_t{2});
    QCOMPARE(told.back(), std::vector<std::string>{dir + "/hidraw5"});

    watcher.Stop();
    QCOMPARE(loop.watched, 0);
}

void UdevWatcherTest::nodesNotOpenableYetAreNotReported() {
    // This process may be root, or root of its own user namespace, whom no file mode keeps
    // out. A node on a read-only mount keeps out anyone who would write to it: the watcher
    // looks at the device directory through a bind mount of it, where the node hidraw6 alone
    // is mounted read-only until the test lets this process open it.
    if (!private_mounts_refused.isEmpty()) {
        QSKIP("a node closed to root needs a mount namespace of our own: " +
              private_mounts_refused);
    }
    QTemporaryDir made;   // where the nodes are made and given their permissions
    QTemporaryDir shown;  // the directory as the watcher sees it
    QVERIFY(made.isValid() && shown.isValid());
    const std::string dir = made.path().toStdString();
    const std::string view = shown.path().toStdString();
    std::ofstream(dir + "/hidraw6");
    QVERIFY2(mount(dir.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) == 0, strerror(errno));
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount_view{view};
    const std::string closed = view + "/hidraw6";
    QVERIFY2(mount(closed.c_str(), closed.c_str(), nullptr, MS_BIND, nullptr) == 0,
             strerror(errno));
    QVERIFY2(
        mount(nullptr, closed.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
        strerror(errno));
    QVERIFY2(::access(closed.c_str(), R_OK | W_OK) != 0 && errno == EROFS,
             "the read-only node is open to this process");
    QCOMPARE(::access((view + "/hidraw5").c_str(), F_OK), -1);  // not made yet

    RecordingLoop loop;
    board::UdevWatcher watcher("kernel", {}, view);
    std::vector<std::vector<std::string>> told;  // the nodes each notification added
    QVERIFY(watcher.Start(loop, [&] {
        const auto changes = watcher.LastChanges();
        QVERIFY(changes.has_value());
        told.push_back(changes->added);
    }));
    const int node_events = loop.last_fd;

    // One batch: new permissions on the closed node, and a new node this process may open.
    QCOMPARE(::chmod((dir + "/hidraw6").c_str(), 0660), 0);
    std::ofstream(dir + "/hidraw5");
    QTRY_COMPARE(told.size(), std::size_t{1});
    QCOMPARE(told.back(), std::vector<std::string>{view + "/hidraw5"});
    QTRY_VERIFY(Drained(node_events));
    QCoreApplication::processEvents();
    QCOMPARE(told.size(), std::size_t{1});

    // Open to this process at last, as once udevd has set the node's final permissions.
    QCOMPARE(umount2(closed.c_str(), 0), 0);
    QCOMPARE(::chmod((dir + "/hidraw6").c_str(), 0666), 0);
    QTRY_COMPARE(told.size(), std::size_t{2});
    QCOMPARE(told.back(), std::vector<std::string>{closed});

    watcher.Stop();
}

int main(int argc, char** argv) {
    private_network_refused =
        QByteArray::fromStdString(EnterPrivateNamespaces(CLONE_NEWNET));  // while one thread runs
    private_mounts_refused = QByteArray::fromStdString(EnterPrivateMounts());
    QCoreApplication application(argc, argv);
    UdevWatcherTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "udev_watcher_test.moc"
