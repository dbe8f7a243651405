// SPDX-License-Identifier: MIT
#include "board/linux/hidapi_backend.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "hidraw_stand_in.h"
#include "private_namespaces.h"
#include "tests/soak/process_resources.h"
#include "tests/soak/wait_until.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// 1-byte unnumbered input report and 10-byte output report, like the board's.
const Bytes kUnnumbered = {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x95, 0x0A, 0x91, 0x02};
// Report 2 with three data bytes.
const Bytes kNumbered = {0x85, 0x02, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02};
// Two top-level collections (a keyboard and consumer controls): hidapi lists such a device once
// per collection.
const Bytes kTwoCollections = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95,
                               0x01, 0x81, 0x02, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1,
                               0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
const Bytes kOneCollection(kTwoCollections.begin(), kTwoCollections.begin() + 13);

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

int OpenDescriptors() {
    return ProcessResources::Now().descriptors;
}

/// Scheduler state of thread @p tid of this process: 'S' while it sleeps in a system call.
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

std::atomic<int> signals_caught{0};

extern "C" void CountSignal(int) {
    ++signals_caught;
}

/// While it lives, SIGUSR1 runs a handler that only counts, installed without SA_RESTART so
/// that it interrupts a blocking poll() or read() (EINTR), as any handler a program installs
/// that way does.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action{};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
    struct sigaction previous_{};
};

/// One HidHandle::Read on a thread of its own, which the test can interrupt with SIGUSR1
/// whenever the read is blocked in the kernel.
class InterruptedRead {
public:
    InterruptedRead(board::HidHandle& handle, std::size_t capacity,
                    std::chrono::milliseconds timeout)
        : buffer_(capacity), thread_([this, &handle, timeout] {
              tid_ = gettid();
              const auto start = std::chrono::steady_clock::now();
              result_ = handle.Read(buffer_.data(), buffer_.size(), timeout);
              elapsed_ = std::chrono::steady_clock::now() - start;
              done_ = true;
          }) {}
    ~InterruptedRead() {
        if (thread_.joinable()) thread_.join();
    }

    /// Waits until the read blocks again and interrupts it. False if the read has ended.
    bool Interrupt() {
        const bool blocked =
            WaitUntil([&] { return done_ || (tid_ != 0 && ThreadState(tid_) == 'S'); }, false);
        if (!blocked || done_) return false;
        const int before = signals_caught;
        pthread_kill(thread_.native_handle(), SIGUSR1);
        WaitUntil([&] { return signals_caught > before || done_; }, false);
        return signals_caught > before;
    }

    /// Waits for the read to end; the bytes it stored, or its result when it stored none.
    Bytes Finish(int& result) {
        thread_.join();
        result = result_;
        return Bytes(buffer_.begin(), buffer_.begin() + std::max(result_, 0));
    }
    std::chrono::steady_clock::duration Elapsed() const { return elapsed_; }

private:
    Bytes buffer_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    int result_ = 0;
    std::chrono::steady_clock::duration elapsed_{};
    std::thread thread_;
};

/// For a child process: lists with HidapiBackend what it finds in a /sys of its own, one line
/// per device ("path instance vendor:product"), or says why it cannot ("SKIP reason").
std::string EnumerateInPrivateSysfs();

}  // namespace

/// A sysfs tree of our own, laid out as the kernel lays out a HID device on uhid and its hidraw
/// node, with what libudev and hidapi read there.
class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& root) : root_(root) {
        fs::create_directories(root_ / "class" / "hidraw");
    }
    std::string Root() const { return root_.string(); }

    /// Plugs in HID device @p instance ("0003:1FC9:0003.0005": bus, vendor, product, sequence
    /// number) behind hidraw node @p node, replacing what was there.
    void Plug(const std::string& node, const std::string& instance, const Bytes& descriptor = {}) {
        const fs::path class_link = root_ / "class" / "hidraw" / node;
        if (fs::is_symlink(class_link)) {  // the device unplugged before: gone with its node
            fs::remove_all(fs::read_symlink(class_link).parent_path().parent_path());
        }
        const fs::path device = root_ / "devices" / "virtual" / "misc" / "uhid" / instance;
        const fs::path hidraw = device / "hidraw" / node;
        fs::create_directories(hidraw);
        const std::string bus = instance.substr(0, 4);
        const std::string vendor = instance.substr(5, 4);
        const std::string product = instance.substr(10, 4);
        WriteText(device / "uevent", "DRIVER=hid-generic\nHID_ID=" + bus + ":0000" + vendor +
                                         ":0000" + product + "\nHID_NAME=Device " + instance +
                                         "\nHID_PHYS=\nHID_UNIQ=\n");
        WriteFile(device / "report_descriptor", descriptor);
        Link(root_ / "bus" / "hid", device / "subsystem");
        WriteText(hidraw / "uevent", "MAJOR=241\nMINOR=0\nDEVNAME=" + node + "\n");
        Link(root_ / "class" / "hidraw", hidraw / "subsystem");
        Link(device, hidraw / "device");
        Link(hidraw, class_link);
    }

private:
    static void WriteText(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    static void Link(const fs::path& target, const fs::path& link) {
        fs::remove(link);
        fs::create_directory_symlink(target, link);
    }
    fs::path root_;
};

namespace {

std::string EnumerateInPrivateSysfs() {
    if (const std::string refused = EnterPrivateNamespaces(CLONE_NEWNS); !refused.empty()) {
        return "SKIP a /sys of our own needs a mount namespace: " + refused;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("fake-sysfs", "/sys", "tmpfs", 0, nullptr) != 0) {
        return std::string("SKIP cannot mount a tmpfs on /sys: ") + std::strerror(errno);
    }
    // libudev refuses device paths outside a real sysfs unless told not to check.
    setenv("SYSTEMD_DEVICE_VERIFY_SYSFS", "0", 1);
    FakeSysfs sysfs("/sys");
    sysfs.Plug("hidraw0", "0003:1FC9:0003.0001", kTwoCollections);
    sysfs.Plug("hidraw1", "0003:046D:C52B.0002", kOneCollection);

    board::HidapiBackend backend;
    std::string listing;
    for (const auto& device : backend.Enumerate()) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", device.vendor_id, device.product_id);
        listing += device.path + ' ' + device.instance + ' ' + ids + '\n';
    }
    return listing;
}

}  // namespace

class HidapiBackendTest : public QObject {
    Q_OBJECT
private slots:
    void openFailure_data();
    void openFailure();
    void openWithoutPermission();
    void opensHidrawNode_data();
    void opensHidrawNode();
    void unpluggedNodeFails();
    void cancelledReadEndsAtOnce();
    void closeWhileAWriteWaitsIsLeftToThatWrite();
    void interruptedReadGoesOn();
    void interruptedReadKeepsItsTimeout();
    void enumeratesWhatSysfsShows();
    void enumeratesThisMachine();
    void instanceChangesOnReplug();
    void describesOneNodeAsTheListingDoes();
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
    const int descriptors_before = OpenDescriptors();
    // Repeated: hidapi 0.13.1 has crashed in hid_open_path (freeing an invalid pointer) after
    // refusing a few nodes that were not hidraw.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const auto result = backend.Open(path.toStdString());
        QVERIFY(result.handle == nullptr);
        QCOMPARE(result.error, error);
    }
    QCOMPARE(OpenDescriptors(), descriptors_before);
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

void HidapiBackendTest::opensHidrawNode_data() {
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<Bytes>("fromDriver");
    QTest::addColumn<Bytes>("read");
    QTest::addColumn<qulonglong>("inputLength");
    QTest::addColumn<Bytes>("written");

    QTest::newRow("unnumbered reports") << kUnnumbered << Bytes{0x5A} << Bytes{0x00, 0x5A} << 2ULL
                                        << Bytes{0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("numbered reports")
        << kNumbered << Bytes{0x02, 0xAA, 0xBB, 0xCC} << Bytes{0x02, 0xAA, 0xBB, 0xCC} << 4ULL
        << Bytes{0x02, 0x11, 0x22, 0x33};
}

void HidapiBackendTest::opensHidrawNode() {
    QFETCH(Bytes, descriptor);
    QFETCH(Bytes, fromDriver);
    QFETCH(Bytes, read);
    QFETCH(qulonglong, inputLength);
    QFETCH(Bytes, written);
    HidrawStandIn node(dir_.filePath("hidraw5").toStdString(), descriptor);
    board::HidapiBackend backend;
    const int descriptors_before = OpenDescriptors();
    {
        auto opened = backend.Open(node.Path());
        QVERIFY(opened.handle != nullptr);
        QCOMPARE(opened.error, 0);
        QCOMPARE(node.OpenHandles(), 1);  // the probe's handle closed again
        board::HidHandle& handle = *opened.handle;
        QCOMPARE(static_cast<qulonglong>(handle.InputReportLength()), inputLength);

        node.SendInput(fromDriver);
        Bytes buffer(16, 0xEE);
        const int count = handle.Read(buffer.data(), buffer.size(), std::chrono::seconds(10));
        QCOMPARE(Bytes(buffer.begin(), buffer.begin() + std::max(count, 0)), read);
        QCOMPARE(handle.Read(buffer.data(), buffer.size(), std::chrono::milliseconds(0)), 0);

        QCOMPARE(handle.Write(written.data(), written.size()), static_cast<int>(written.size()));
        QCOMPARE(node.NextOutput(std::chrono::seconds(10)), std::optional<Bytes>(written));
    }
    QCOMPARE(node.OpenHandles(), 0);
    QCOMPARE(OpenDescriptors(), descriptors_before);
}

void HidapiBackendTest::unpluggedNodeFails() {
    HidrawStandIn node(dir_.filePath("hidraw6").toStdString(), kUnnumbered);
    board::HidapiBackend backend;
    auto opened = backend.Open(node.Path());
    QVERIFY(opened.handle != nullptr);

    node.Unplug();
    Bytes buffer(8);
    QCOMPARE(opened.handle->Read(buffer.data(), buffer.size(), std::chrono::seconds(30)), -1);
    const auto again = backend.Open(node.Path());
    QVERIFY(again.handle == nullptr);
    QCOMPARE(again.error, ENOENT);
}

void HidapiBackendTest::cancelledReadEndsAtOnce() {
    HidrawStandIn node(dir_.filePath("hidraw12").toStdString(), kUnnumbered);
    board::HidapiBackend backend;
    auto opened = backend.Open(node.Path());
    QVERIFY(opened.handle != nullptr);
    board::HidHandle& handle = *opened.handle;
    std::atomic<int> result{99};
    std::thread reader([&] {
        Bytes buffer(8);
        result = handle.Read(buffer.data(), buffer.size(), board::kWaitForever);
    });
    QTest::qWait(50);
    QCOMPARE(result.load(), 99);  // still waiting: no time limit
    handle.CancelRead();
    reader.join();
    QCOMPARE(result.load(), 0);
    Bytes buffer(8);
    node.SendInput({0x5A});
    QCOMPARE(handle.Read(buffer.data(), buffer.size(), board::kWaitForever), 0);  // for good
}

void HidapiBackendTest::closeWhileAWriteWaitsIsLeftToThatWrite() {
    HidrawStandIn node(dir_.filePath("hidraw13").toStdString(), kUnnumbered);
    board::HidapiBackend backend;
    auto for_writes = backend.Open(node.Path());
    auto for_reads = backend.Open(node.Path());
    QVERIFY(for_writes.handle != nullptr && for_reads.handle != nullptr);
    QCOMPARE(node.OpenHandles(), 2);
    // The node takes reports only as fast as the test reads them: writes soon wait in it.
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
    std::thread writer([&] {
        tid = gettid();
        const Bytes report{0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        while (!stop) for_writes.handle->Write(report.data(), report.size());
    });
    QVERIFY(WaitUntil([&] { return tid != 0 && ThreadState(tid) == 'S'; }, false));
    for_reads.handle.reset();
    QCOMPARE(node.OpenHandles(), 2);  // left open for the write that waits
    stop = true;
    while (node.NextOutput(std::chrono::milliseconds(200))) {
    }
    writer.join();
    QCOMPARE(node.OpenHandles(), 1);  // closed when that write returned
    for_writes.handle.reset();
    QCOMPARE(node.OpenHandles(), 0);
}

void HidapiBackendTest::interruptedReadGoesOn() {
    HidrawStandIn node(dir_.filePath("hidraw7").toStdString(), kUnnumbered);
    board::HidapiBackend backend;
    auto opened = backend.Open(node.Path());
    QVERIFY(opened.handle != nullptr);
    const InterruptingSignal signal;
    const int caught_before = signals_caught;

    int interrupted = 0;
    {
        InterruptedRead reader(*opened.handle, 8, std::chrono::seconds(30));
        while (interrupted < 3 && reader.Interrupt()) ++interrupted;
        node.SendInput({0x5A});
        int result = 0;
        const Bytes got = reader.Finish(result);
        QCOMPARE(result, 2);
        QCOMPARE(got, (Bytes{0x00, 0x5A}));
    }
    QCOMPARE(interrupted, 3);
    QCOMPARE(signals_caught - caught_before, 3);
}

void HidapiBackendTest::interruptedReadKeepsItsTimeout() {
    // Interrupted again and again for longer than its timeout, a read still ends in time.
    HidrawStandIn node(dir_.filePath("hidraw8").toStdString(), kUnnumbered);
    board::HidapiBackend backend;
    auto opened = backend.Open(node.Path());
    QVERIFY(opened.handle != nullptr);
    const InterruptingSignal signal;
    constexpr auto kTimeout = std::chrono::milliseconds(200);
    constexpr auto kInterruptingFor = std::chrono::seconds(3);

    InterruptedRead reader(*opened.handle, 8, kTimeout);
    const auto start = std::chrono::steady_clock::now();
    int interrupted = 0;
    while (std::chrono::steady_clock::now() - start < kInterruptingFor && reader.Interrupt()) {
        ++interrupted;
    }
    int result = 0;
    reader.Finish(result);
    QVERIFY(interrupted > 0);
    QCOMPARE(result, 0);
    QVERIFY(reader.Elapsed() >= kTimeout);
    QVERIFY2(
        reader.Elapsed() < kInterruptingFor,
        qPrintable(QString("read took %1 ms")
                       .arg(std::chrono::duration_cast<std::chrono::milliseconds>(reader.Elapsed())
                                .count())));
}

void HidapiBackendTest::enumeratesWhatSysfsShows() {
    // libudev, which hidapi enumerates with, reads /sys: a child process gets a /sys of its own
    // with known devices in it.
    int channel[2];
    QCOMPARE(pipe2(channel, O_CLOEXEC), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(channel[0]);
        const std::string listing = EnumerateInPrivateSysfs();
        for (std::size_t done = 0; done < listing.size();) {
            const ssize_t count = write(channel[1], listing.data() + done, listing.size() - done);
            if (count <= 0) break;
            done += static_cast<std::size_t>(count);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string listing;
    char chunk[256];
    for (ssize_t count; (count = read(channel[0], chunk, sizeof chunk)) > 0;) {
        listing.append(chunk, static_cast<std::size_t>(count));
    }
    close(channel[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (listing.rfind("SKIP ", 0) == 0) QSKIP(listing.c_str() + 5);

    // In hidapi's order (by sysfs path), the device of two collections once.
    QCOMPARE(QString::fromStdString(listing),
             QString("/dev/hidraw1 0003:046D:C52B.0002 046d:c52b\n"
                     "/dev/hidraw0 0003:1FC9:0003.0001 1fc9:0003\n"));
}

void HidapiBackendTest::enumeratesThisMachine() {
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
    FakeSysfs sysfs(dir_.filePath("sys-replug").toStdString());
    board::HidapiBackend backend(sysfs.Root());
    sysfs.Plug("hidraw3", "0003:1FC9:0003.0005");
    QCOMPARE(backend.InstanceOf("/dev/hidraw3"), std::string("0003:1FC9:0003.0005"));

    sysfs.Plug("hidraw3", "0003:1FC9:0003.0006");
    QCOMPARE(backend.InstanceOf("/dev/hidraw3"), std::string("0003:1FC9:0003.0006"));

    QCOMPARE(backend.InstanceOf("/dev/hidraw4"), std::string());
    QCOMPARE(backend.InstanceOf("/dev/null"), std::string());
}

void HidapiBackendTest::describesOneNodeAsTheListingDoes() {
    FakeSysfs sysfs(dir_.filePath("sys-describe").toStdString());
    board::HidapiBackend backend(sysfs.Root());
    sysfs.Plug("hidraw3", "0003:1FC9:0003.0005");
    sysfs.Plug("hidraw4", "0005:046D:B01A.0006");
    const auto board = backend.Describe("/dev/hidraw3");
    QVERIFY(board.has_value());
    QCOMPARE(board->path, std::string("/dev/hidraw3"));
    QCOMPARE(board->instance, std::string("0003:1FC9:0003.0005"));
    QCOMPARE(board->vendor_id, 0x1FC9);
    QCOMPARE(board->product_id, 0x0003);
    const auto other = backend.Describe("/dev/hidraw4");
    QVERIFY(other.has_value());
    QCOMPARE(other->vendor_id, 0x046D);
    QCOMPARE(other->product_id, 0xB01A);
    QVERIFY(!backend.Describe("/dev/hidraw5").has_value());
    QVERIFY(!backend.Describe("/dev/null").has_value());

    // On this machine, whatever it has: each listed device described alike.
    board::HidapiBackend system;
    for (const auto& device : system.Enumerate()) {
        const auto described = system.Describe(device.path);
        QVERIFY2(described.has_value(), device.path.c_str());
        QCOMPARE(described->Key(), device.Key());
        QCOMPARE(described->vendor_id, device.vendor_id);
        QCOMPARE(described->product_id, device.product_id);
    }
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
