// SPDX-License-Identifier: MIT
#include "board/linux/hidapi_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// 1-byte unnumbered input report and 10-byte output report, like the board's.
const Bytes kUnnumbered = {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x95, 0x0A, 0x91, 0x02};
// Report 2 with three data bytes.
const Bytes kNumbered = {0x85, 0x02, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02};

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

/// A sysfs tree of our own: class/hidraw/<node>/device links to a HID device directory, as the
/// kernel lays it out.
class FakeSysfs {
public:
    explicit FakeSysfs(const QString& root) : root_(root.toStdString()) {
        fs::create_directories(root_ / "class" / "hidraw");
    }
    std::string Root() const { return root_.string(); }

    /// Plugs in HID device @p instance behind hidraw node @p node, replacing what was there.
    void Plug(const std::string& node, const std::string& instance) {
        const fs::path device = root_ / "devices" / "virtual" / "misc" / "uhid" / instance;
        fs::create_directories(device);
        const fs::path node_dir = root_ / "class" / "hidraw" / node;
        fs::create_directories(node_dir);
        fs::remove(node_dir / "device");
        fs::create_directory_symlink(device, node_dir / "device");
    }

private:
    fs::path root_;
};

class HidapiBackendTest : public QObject {
    Q_OBJECT
private slots:
    void openFailure_data();
    void openFailure();
    void openWithoutPermission();
    void enumeratesWhatSysfsShows();
    void instanceChangesOnReplug();
    void inputReportLength_data();
    void inputReportLength();
    void readPutsReportIdFirst_data();
    void readPutsReportIdFirst();
    void readPassesOnTimeoutAndFailure_data();
    void readPassesOnTimeoutAndFailure();

private:
    QTemporaryDir dir_;
};

void HidapiBackendTest::openFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    const QString file = dir_.filePath("plain-file");
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));

    QTest::newRow("missing node") << "/dev/hidraw-not-here" << ENOENT;
    QTest::newRow("missing directory") << dir_.filePath("no-dir/hidraw0") << ENOENT;
    QTest::newRow("below a plain file") << file + "/hidraw0" << ENOTDIR;
    QTest::newRow("empty path") << QString() << ENOENT;
    QTest::newRow("plain file") << file << ENOTTY;
    QTest::newRow("character device, not hidraw") << "/dev/null" << ENOTTY;
    const QString fifo = dir_.filePath("fifo");
    QCOMPARE(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QTest::newRow("fifo") << fifo << ENOTTY;
}

void HidapiBackendTest::openFailure() {
    QFETCH(QString, path);
    QFETCH(int, error);
    board::HidapiBackend backend;
    // Repeated: hidapi 0.13.1 has crashed in hid_open_path (freeing an invalid pointer) after
    // refusing a few nodes that were not hidraw.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto result = backend.Open(path.toStdString());
        QVERIFY(result.handle == nullptr);
        QCOMPARE(result.error, error);
    }
}

void HidapiBackendTest::openWithoutPermission() {
    // A node nobody but root may open, opened by an unprivileged user (a forked child when we
    // are root).
    const fs::path public_dir = fs::path(dir_.path().toStdString()) / "public";
    fs::create_directory(public_dir);
    fs::permissions(public_dir,
                    fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    const fs::path node = public_dir / "hidraw0";
    WriteFile(node, {});
    fs::permissions(node, fs::perms::none);  // refused before it is found not to be hidraw

    constexpr int kOpened = 250;
    constexpr int kCannotDropRoot = 251;
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDropRoot);
        board::HidapiBackend backend;
        const auto result = backend.Open(node.string());
        _exit(result.handle ? kOpened : result.error);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDropRoot) {
        QSKIP("cannot switch to an unprivileged user here (setuid refused), so no access check");
    }
    QCOMPARE(WEXITSTATUS(status), EACCES);
}

void HidapiBackendTest::enumeratesWhatSysfsShows() {
    // Whatever this machine has (no hidraw devices in the build containers): every device
    // listed once, each a hidraw node that sysfs shows, named by its HID device's directory.
    board::HidapiBackend backend;
    const auto devices = backend.Enumerate();

    std::set<std::string> sysfs_nodes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", error)) {
        sysfs_nodes.insert(entry.path().filename().string());
    }
    if (sysfs_nodes.empty()) QVERIFY(devices.empty());

    std::set<std::string> paths;
    for (const auto& device : devices) {
        QVERIFY2(paths.insert(device.path).second, device.path.c_str());
        const std::string node = fs::path(device.path).filename().string();
        QVERIFY2(sysfs_nodes.count(node) == 1, device.path.c_str());
        const fs::path hid_device = fs::canonical("/sys/class/hidraw/" + node + "/device");
        QCOMPARE(device.instance, hid_device.filename().string());
    }
}

void HidapiBackendTest::instanceChangesOnReplug() {
    FakeSysfs sysfs(dir_.filePath("sys-replug"));
    board::HidapiBackend backend(sysfs.Root());
    sysfs.Plug("hidraw3", "0003:1FC9:0003.0005");
    QCOMPARE(backend.InstanceOf("/dev/hidraw3"), std::string("0003:1FC9:0003.0005"));

    sysfs.Plug("hidraw3", "0003:1FC9:0003.0006");
    QCOMPARE(backend.InstanceOf("/dev/hidraw3"), std::string("0003:1FC9:0003.0006"));

    QCOMPARE(backend.InstanceOf("/dev/hidraw4"), std::string());
    QCOMPARE(backend.InstanceOf("/dev/null"), std::string());
}

void HidapiBackendTest::inputReportLength_data() {
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<qulonglong>("length");

    QTest::newRow("unnumbered 1-byte input") << kUnnumbered << 2ULL;
    QTest::newRow("numbered 3-byte input") << kNumbered << 4ULL;
    QTest::newRow("no input report")
        << Bytes{0x75, 0x08, 0x95, 0x0A, 0x91, 0x02}
        << qulonglong{board::HidapiBackend::kFallbackInputReportLength};
    QTest::newRow("empty descriptor")
        << Bytes{} << qulonglong{board::HidapiBackend::kFallbackInputReportLength};
    QTest::newRow("more than the kernel buffers")
        << Bytes{0x75, 0x08, 0x96, 0x00, 0x80, 0x81, 0x02} << 16384ULL;
}

void HidapiBackendTest::inputReportLength() {
    QFETCH(Bytes, descriptor);
    QFETCH(qulonglong, length);
    QCOMPARE(static_cast<qulonglong>(board::InputReportLengthOf(descriptor)), length);
}

void HidapiBackendTest::readPutsReportIdFirst_data() {
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<Bytes>("fromDriver");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Bytes>("expected");

    const Bytes data_only{0x01, 0x02, 0x03};
    const Bytes with_id{0x02, 0xAA, 0xBB, 0xCC};
    QTest::newRow("unnumbered: 0 put first")
        << false << data_only << 8 << Bytes{0x00, 0x01, 0x02, 0x03};
    QTest::newRow("unnumbered, exact fit")
        << false << data_only << 4 << Bytes{0x00, 0x01, 0x02, 0x03};
    QTest::newRow("unnumbered, truncated") << false << data_only << 2 << Bytes{0x00, 0x01};
    QTest::newRow("unnumbered, room for the ID only") << false << data_only << 1 << Bytes{0x00};
    QTest::newRow("numbered: as read") << true << with_id << 8 << with_id;
    QTest::newRow("numbered, truncated") << true << with_id << 2 << Bytes{0x02, 0xAA};
    QTest::newRow("no room at all") << false << data_only << 0 << Bytes{};
}

void HidapiBackendTest::readPutsReportIdFirst() {
    QFETCH(bool, numbered);
    QFETCH(Bytes, fromDriver);
    QFETCH(int, capacity);
    QFETCH(Bytes, expected);
    // As hidraw: one report per read, cut to the length asked for.
    const auto driver = [&](std::uint8_t* data, std::size_t length) {
        const std::size_t count = std::min(length, fromDriver.size());
        std::copy_n(fromDriver.begin(), count, data);
        return static_cast<int>(count);
    };

    Bytes buffer(static_cast<std::size_t>(capacity) + 4, 0xEE);
    const int stored = board::ReadReportIdFirst(driver, numbered, buffer.data(),
                                                static_cast<std::size_t>(capacity));
    QCOMPARE(stored, static_cast<int>(expected.size()));
    QCOMPARE(Bytes(buffer.begin(), buffer.begin() + stored), expected);
    QCOMPARE(buffer[static_cast<std::size_t>(capacity)], std::uint8_t{0xEE});  // nothing past it
}

void HidapiBackendTest::readPassesOnTimeoutAndFailure_data() {
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<int>("fromDriver");
    QTest::addColumn<int>("expected");
    for (const bool numbered : {false, true}) {
        const char* kind = numbered ? "numbered" : "unnumbered";
        QTest::addRow("%s, timeout", kind) << numbered << 0 << 0;
        QTest::addRow("%s, failure", kind) << numbered << -1 << -1;
        QTest::addRow("%s, other negative result", kind) << numbered << -7 << -1;
    }
}

void HidapiBackendTest::readPassesOnTimeoutAndFailure() {
    QFETCH(bool, numbered);
    QFETCH(int, fromDriver);
    QFETCH(int, expected);
    std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    QCOMPARE(board::ReadReportIdFirst([&](std::uint8_t*, std::size_t) { return fromDriver; },
                                      numbered, buffer, sizeof buffer),
             expected);
    QCOMPARE(buffer[0], std::uint8_t{0xEE});  // no ID stored for a report that did not come
}

QTEST_GUILESS_MAIN(HidapiBackendTest)
#include "hidapi_backend_test.moc"
