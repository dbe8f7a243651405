// SPDX-License-Identifier: MIT
// rgb-led-virtual-board --usb inside the guest kernel, as root, driven through its hidraw
// node with plain system calls: the gadget it builds and removes however it ends, the error
// for each missing piece of the kernel, stall / resume / slow, and plug/unplug cycles.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "outcome_wait.h"
#include "system_window.h"
#include "virtual_board_process.h"

namespace {

constexpr int kTimeout = kOutcomeWaitMs;
const QString kGadgetRoot = QStringLiteral("/sys/kernel/config/usb_gadget");
const QString kGadgetPrefix = QStringLiteral("rgb-led-virtual-board.");

/// Our gadgets in configfs.
QStringList Gadgets() {
    return QDir(kGadgetRoot).entryList({kGadgetPrefix + '*'}, QDir::Dirs);
}

QString GadgetDir(VirtualBoardProcess& board) {
    return kGadgetRoot + '/' + kGadgetPrefix + QString::number(board.Process().processId());
}

/// /dev/hidrawN of every HID device 1FC9:PPPP.
QStringList Nodes(int product = 0x0003) {
    QStringList nodes;
    const QByteArray id = QByteArray("HID_ID=0003:00001FC9:") +
                          QByteArray::number(product, 16).rightJustified(8, '0').toUpper();
    for (const QString& name :
         QDir("/sys/class/hidraw").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile uevent("/sys/class/hidraw/" + name + "/device/uevent");
        if (uevent.open(QIODevice::ReadOnly) && uevent.readAll().contains(id)) {
            nodes << "/dev/" + name;
        }
    }
    return nodes;
}

bool Shell(const QString& command) {
    return QProcess::execute("sh", {"-c", command}) == 0;
}

/// The 10-byte report with @p red as its red level, and its hex as the board prints it.
std::vector<unsigned char> Report(int red) {
    return {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, static_cast<unsigned char>(red), 0, 0, 0};
}
QByteArray ReportHex(int red) {
    const auto r = Report(red);
    return QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.size())).toHex(' ');
}

/// Writes reports red = first..last one after the other on a thread of its own, as a
/// program's UI thread would, recording when each write returned and what it returned.
class Writer {
public:
    Writer(int fd, int first, int last)
        : thread_([this, fd, first, last] {
              for (int red = first; red <= last; ++red) {
                  const auto report = Report(red);
                  results_.push_back(::write(fd, report.data(), report.size()));
                  done_.fetch_add(1);
              }
          }) {}
    ~Writer() {
        if (thread_.joinable()) thread_.join();
    }
    int Done() const { return done_.load(); }
    bool AllWritten(int count) {
        if (thread_.joinable()) thread_.join();
        return int(results_.size()) == count &&
               std::all_of(results_.begin(), results_.end(), [](ssize_t n) { return n == 10; });
    }

private:
    std::vector<ssize_t> results_;
    std::atomic<int> done_{0};
    std::thread thread_;
};

}  // namespace

class UsbBoardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void setUpAndCleanUp_data();
    void setUpAndCleanUp();
    void failureHalfWayLeavesNoGadget_data();
    void failureHalfWayLeavesNoGadget();
    void missingKernelSupportIsNamed_data();
    void missingKernelSupportIsNamed();
    void stallResumeSlow();
    void plugUnplugCycles();

private:
    /// A USB board with @p args, plugged, its hidraw node open read-write in fd.
    VirtualBoardProcess& NewBoard(const QStringList& args = {});
    std::vector<std::unique_ptr<VirtualBoardProcess>> boards;
    int fd = -1;
};

void UsbBoardTest::initTestCase() {
    QVERIFY2(VirtualBoardProcess::Usb(), "run with E2E_TRANSPORT=usb");
    QVERIFY2(geteuid() == 0, "making a gadget needs root");
    QCOMPARE(Gadgets(), QStringList());
}

void UsbBoardTest::cleanup() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    for (auto& board : boards) board->Quit();
    boards.clear();
    QTRY_COMPARE_WITH_TIMEOUT(Gadgets(), QStringList(), kTimeout);
}

VirtualBoardProcess& UsbBoardTest::NewBoard(const QStringList& args) {
    auto board = std::make_unique<VirtualBoardProcess>();
    if (!board->Start(args)) qFatal("the USB board did not start: %s", board->Errors().data());
    boards.push_back(std::move(board));
    return *boards.back();
}

void UsbBoardTest::setUpAndCleanUp_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("quit") << "quit";
    QTest::newRow("end of input") << "end of input";
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("SIGHUP") << "SIGHUP";
}

void UsbBoardTest::setUpAndCleanUp() {
    QFETCH(QString, ending);
    VirtualBoardProcess& board =
        NewBoard({"--name", "Test board", "--manufacturer", "Test maker", "--serial", "SN42"});
    const QString gadget = GadgetDir(board);
    QCOMPARE(Gadgets(), QStringList{QFileInfo(gadget).fileName()});
    const QByteArray udc = SysfsAttribute(gadget, "UDC");
    QVERIFY2(QFileInfo::exists("/sys/class/udc/" + udc), udc.constData());

    // What the host sees: a USB device with our IDs and strings, driven by usbhid.
    QTRY_COMPARE_WITH_TIMEOUT(Nodes().size(), 1, kTimeout);
    const std::string node = Nodes().first().toStdString();
    const QString usb = UsbDeviceDirOf(node);
    QVERIFY(!usb.isEmpty());
    QCOMPARE(SysfsAttribute(usb, "idVendor"), QByteArray("1fc9"));
    QCOMPARE(SysfsAttribute(usb, "idProduct"), QByteArray("0003"));
    QCOMPARE(SysfsAttribute(usb, "manufacturer"), QByteArray("Test maker"));
    QCOMPARE(SysfsAttribute(usb, "product"), QByteArray("Test board"));
    QCOMPARE(SysfsAttribute(usb, "serial"), QByteArray("SN42"));
    fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto report = Report(0x42);
    QCOMPARE(::write(fd, report.data(), report.size()), ssize_t(10));
    QVERIFY(board.WaitForReports(1));
    QCOMPARE(board.Reports(), QList<QByteArray>{ReportHex(0x42)});
    ::close(fd);
    fd = -1;

    QProcess& process = board.Process();
    if (ending == "quit") board.Command("quit");
    if (ending == "end of input") process.closeWriteChannel();
    if (ending == "SIGTERM") ::kill(pid_t(process.processId()), SIGTERM);
    if (ending == "SIGINT") ::kill(pid_t(process.processId()), SIGINT);
    if (ending == "SIGHUP") ::kill(pid_t(process.processId()), SIGHUP);
    QVERIFY(process.waitForFinished(kTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(Gadgets(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(Nodes(), QStringList(), kTimeout);
}

void UsbBoardTest::failureHalfWayLeavesNoGadget_data() {
    // The guest has three controllers; usb_f_hid makes at most four HID functions.
    QTest::addColumn<int>("plugged");
    QTest::addColumn<int>("unplugged");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no such controller") << 0 << 0 << QStringList{"--udc", "no-such-udc"}
                                        << QByteArray("'no-such-udc' does not exist");
    QTest::newRow("every controller in use")
        << 3 << 0 << QStringList{} << QByteArray("every USB device controller is in use");
    QTest::newRow("every HID function in use")
        << 3 << 1 << QStringList{} << QByteArray("Every HID gadget function is in use");
}

void UsbBoardTest::failureHalfWayLeavesNoGadget() {
    QFETCH(int, plugged);
    QFETCH(int, unplugged);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    for (int i = 0; i < plugged; ++i) NewBoard({"--serial", QString::number(i)});
    for (int i = 0; i < unplugged; ++i) NewBoard({"--unplugged"});
    const int others = plugged + unplugged;
    QTRY_COMPARE_WITH_TIMEOUT(Gadgets().size(), others, kTimeout);

    // The gadget is built before binding fails: it must go again.
    QProcess failing;
    failing.start(VirtualBoardProcess::Program(), QStringList{"--script", "--usb"} + args);
    QVERIFY(failing.waitForFinished(kTimeout));
    QCOMPARE(failing.exitCode(), 1);
    const QByteArray errors = failing.readAllStandardError();
    QVERIFY2(errors.contains(message), errors.constData());
    QCOMPARE(Gadgets().size(), others);
}

void UsbBoardTest::missingKernelSupportIsNamed_data() {
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("restore");
    QTest::addColumn<QByteArray>("advice");
    // With the kernel's own module loading turned off, as without udevd and modprobe.
    const QString no_autoload = "echo /bin/false >/proc/sys/kernel/modprobe && ";
    QTest::newRow("dummy_hcd") << "rmmod dummy_hcd"
                               << "modprobe dummy_hcd num=3"
                               << QByteArray("'sudo modprobe dummy_hcd'");
    QTest::newRow("usb_f_hid") << no_autoload + "rmmod usb_f_hid" << "modprobe usb_f_hid"
                               << QByteArray("'sudo modprobe usb_f_hid'");
    QTest::newRow("libcomposite") << no_autoload + "rmmod usb_f_hid libcomposite"
                                  << "modprobe -a libcomposite usb_f_hid"
                                  << QByteArray("'sudo modprobe libcomposite'");
    QTest::newRow("configfs not mounted")
        << "umount /sys/kernel/config"
        << "mount -t configfs configfs /sys/kernel/config"
        << QByteArray("'sudo mount -t configfs none /sys/kernel/config'");
}

void UsbBoardTest::missingKernelSupportIsNamed() {
    QFETCH(QString, remove);
    QFETCH(QString, restore);
    QFETCH(QByteArray, advice);
    QFile modprobe_path("/proc/sys/kernel/modprobe");
    QVERIFY(modprobe_path.open(QIODevice::ReadOnly));
    const QByteArray modprobe = modprobe_path.readAll().trimmed();
    modprobe_path.close();

    QVERIFY(Shell(remove));
    QProcess failing;
    failing.start(VirtualBoardProcess::Program(), {"--script", "--usb"});
    const bool finished = failing.waitForFinished(kTimeout);
    QVERIFY(Shell(restore + " && echo " + modprobe + " >/proc/sys/kernel/modprobe"));
    QVERIFY(finished);
    QCOMPARE(failing.exitCode(), 1);
    const QByteArray errors = failing.readAllStandardError();
    QVERIFY2(errors.contains(advice), errors.constData());

    // Restored, the board works again.
    VirtualBoardProcess& board = NewBoard();
    QTRY_COMPARE_WITH_TIMEOUT(Nodes().size(), 1, kTimeout);
    Q_UNUSED(board);
}

void UsbBoardTest::stallResumeSlow() {
    VirtualBoardProcess& board = NewBoard();
    QTRY_COMPARE_WITH_TIMEOUT(Nodes().size(), 1, kTimeout);
    fd = ::open(Nodes().first().toLatin1().constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QList<QByteArray> expected;
    auto expect = [&expected](int first, int last) {
        for (int red = first; red <= last; ++red) expected << ReportHex(red);
    };

    // Taking reports: every write returns at once, and every report arrives in order.
    {
        Writer writer(fd, 1, 8);
        QTRY_COMPARE_WITH_TIMEOUT(writer.Done(), 8, kTimeout);
        QVERIFY(writer.AllWritten(8));
    }
    expect(1, 8);
    QVERIFY(board.WaitForReports(8));
    QCOMPARE(board.Reports(), expected);

    // Stalled: the kernel takes a few reports, then the host's write waits; nothing arrives.
    board.Command("stall");
    QVERIFY(board.WaitForLine("stalled") >= 0);
    {
        Writer writer(fd, 9, 14);
        QTest::qWait(1500);
        QVERIFY2(writer.Done() < 6, "every write returned while the board was stalled");
        QCOMPARE(board.Reports().size(), 8);
        // Resumed: the waiting write completes, and all of them arrive in order.
        board.Command("resume");
        QTRY_COMPARE_WITH_TIMEOUT(writer.Done(), 6, kTimeout);
        QVERIFY(writer.AllWritten(6));
    }
    expect(9, 14);
    QVERIFY(board.WaitForReports(14));
    QCOMPARE(board.Reports(), expected);

    // Slow: one report every 100 ms.
    board.Command("slow 100");
    const qsizetype slow_from = board.WaitForLine("slow 100");
    QVERIFY(slow_from >= 0);
    {
        Writer writer(fd, 15, 20);
        QTRY_COMPARE_WITH_TIMEOUT(writer.Done(), 6, kTimeout);
        QVERIFY(writer.AllWritten(6));
    }
    expect(15, 20);
    QVERIFY(board.WaitForReports(20));
    QCOMPARE(board.Reports(), expected);
    // When the board read each report, by its own clock: this process's delays in reading the
    // board's lines do not bunch them.
    auto arrivals_from = [&board](qsizetype from) {
        std::vector<VirtualBoardProcess::Clock::time_point> arrivals;
        for (qsizetype i = from; i < board.Lines().size(); ++i) {
            if (board.Lines()[i].text.startsWith("report "))
                arrivals.push_back(board.Lines()[i].at);
        }
        return arrivals;
    };
    using std::chrono::milliseconds;
    const auto slow = arrivals_from(slow_from);
    QCOMPARE(slow.size(), std::size_t(6));
    for (std::size_t i = 1; i < slow.size(); ++i) {
        const auto gap = std::chrono::duration_cast<milliseconds>(slow[i] - slow[i - 1]);
        QVERIFY2(gap >= milliseconds(50), qPrintable(QString("%1 ms").arg(gap.count())));
    }
    const auto slow_span = slow.back() - slow.front();
    QVERIFY(slow_span >= milliseconds(400));

    // Resumed: the board no longer paces its reads. Eight reports, read as fast as they come,
    // take less than the slow board's six did in this same run, whatever the machine's load.
    const qsizetype slowed_until = board.Lines().size();
    board.Command("resume");
    const qsizetype resumed_from = board.WaitForLine("resumed", slowed_until);
    QVERIFY(resumed_from >= 0);
    {
        Writer writer(fd, 21, 28);
        QTRY_COMPARE_WITH_TIMEOUT(writer.Done(), 8, kTimeout);
        QVERIFY(writer.AllWritten(8));
    }
    QVERIFY(board.WaitForReports(28));
    const auto fast = arrivals_from(resumed_from);
    QCOMPARE(fast.size(), std::size_t(8));
    const auto fast_span = fast.back() - fast.front();
    QVERIFY2(fast_span < slow_span,
             qPrintable(QString("resumed: 8 reports in %1 ms; slowed: 6 in %2 ms")
                            .arg(std::chrono::duration_cast<milliseconds>(fast_span).count())
                            .arg(std::chrono::duration_cast<milliseconds>(slow_span).count())));
}

void UsbBoardTest::plugUnplugCycles() {
    VirtualBoardProcess& board = NewBoard();
    const QString gadget = GadgetDir(board);
    auto read_switch = [this]() -> int {
        pollfd p{fd, POLLIN, 0};
        unsigned char input[64];
        if (::poll(&p, 1, kTimeout) != 1) return -1;
        return ::read(fd, input, sizeof input) == 8 ? input[0] : -2;
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        QTRY_COMPARE_WITH_TIMEOUT(Nodes().size(), 1, kTimeout);
        QVERIFY(!SysfsAttribute(gadget, "UDC").isEmpty());
        fd = ::open(Nodes().first().toLatin1().constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto report = Report(cycle);
        QCOMPARE(::write(fd, report.data(), report.size()), ssize_t(10));
        QVERIFY(board.WaitForReports(cycle + 1));
        QCOMPARE(board.Reports().last(), ReportHex(cycle));
        board.Command("press");
        QCOMPARE(read_switch(), 0);
        board.Command("release");
        QCOMPARE(read_switch(), 1);
        ::close(fd);
        fd = -1;

        const qsizetype from = board.Lines().size();
        board.Command("unplug");
        QVERIFY(board.WaitForLine("unplugged", from) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(Nodes(), QStringList(), kTimeout);
        QCOMPARE(SysfsAttribute(gadget, "UDC"), QByteArray());
        QVERIFY(QFileInfo::exists(gadget));  // unplugged, not removed
        board.Command("plug");
        QVERIFY(board.WaitForLine("plugged", from) >= 0);
    }
}

QTEST_GUILESS_MAIN(UsbBoardTest)
#include "usb_board_test.moc"
