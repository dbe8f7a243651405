// SPDX-License-Identifier: MIT
// The virtual board plugged in and pulled out many times under the real window, on the system's
// HID backend and device watcher inside a guest kernel: each plug is a new HID device. Every
// claim must start with the report as it stands, each change and switch push must get through,
// and each unplug must leave nothing behind: threads, descriptors, entries in the device list.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "outcome_wait.h"
#include "system_window.h"
#include "tests/soak/process_resources.h"
#include "virtual_board_process.h"

namespace {

constexpr int kCycles = 100;
constexpr int kTimeout = kOutcomeWaitMs;

const QString kPressed = QStringLiteral("SW5 Pressed");
const QString kNotPressed = QStringLiteral("SW5 Not Pressed");

const char* const kSliders[] = {"trbRed", "trbGreen", "trbBlue", "trbIntensity"};

/// How a cycle ends.
enum class Leave {
    AfterAllReceived,      // every report and switch push has got through
    RightAfterChange,      // just after a control change, its report perhaps not yet received
    RightAfterSwitchPush,  // just after the board sent an input report, perhaps not yet handled
};

Leave LeaveFor(int cycle) {
    switch (cycle % 4) {
        case 1:
            return Leave::RightAfterChange;
        case 3:
            return Leave::RightAfterSwitchPush;
        default:
            return Leave::AfterAllReceived;
    }
}

std::string Describe(const ProcessResources& r) {
    return std::to_string(r.threads) + " threads (" + std::to_string(r.own_threads) + " own), " +
           std::to_string(r.descriptors) + " descriptors";
}

}  // namespace

class HotplugSoakTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SystemWindow> w;
    std::unique_ptr<VirtualBoardProcess> board;
    qsizetype session_start = 0;      // index of this session's "plugged" line
    QList<QByteArray> sent;           // what the window wrote in this session, in order
    ProcessResources detached;        // the window running, nothing claimed
    std::size_t listed_detached = 0;  // the window's device list then
    std::vector<qint64> cycle_ms;

    /// Reports the board received in this session, up to @p until (a line index) if given.
    QList<QByteArray> SessionReports(qsizetype until = -1) const {
        QList<QByteArray> reports;
        const auto& lines = board->Lines();
        const qsizetype end = until < 0 ? lines.size() : until;
        for (qsizetype i = session_start; i < end; ++i) {
            if (lines[i].text.startsWith("report ")) reports.append(lines[i].text.mid(7));
        }
        return reports;
    }

    /// Waits until the board has received everything the window wrote, and nothing else.
    void ExpectAllReceived() {
        QTRY_VERIFY_WITH_TIMEOUT(SessionReports().size() >= sent.size(), kTimeout);
        QCOMPARE(SessionReports(), sent);
    }

    void Plug() {
        const qsizetype from = board->Lines().size();
        board->Command("plug");
        session_start = board->WaitForLine("plugged", from, kTimeout);
        QVERIFY2(session_start >= 0, board->Errors().constData());
        QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kDetected, kTimeout);
        QVERIFY(w->window->ClaimedDevice() != nullptr);
        sent = {w->ReportHex()};
        ExpectAllReceived();
        QVERIFY(w->BoardControlsEnabled());
        QVERIFY(w->window->ClaimedDevice()->HasReader());
        QCOMPARE(w->window->ListedDeviceCount(), listed_detached + 1);
        // The board's writer and reader.
        QCOMPARE(ProcessResources::Now().own_threads, detached.own_threads + 2);
    }

    /// One slider step, one way or the other so that the slider always moves.
    void StepSlider(int cycle) {
        auto* slider = w->Find<QSlider>(kSliders[cycle % 4]);
        const int before = slider->value();
        const bool up = (cycle / 4) % 2 == 0 ? before < slider->maximum() : before == 0;
        QTest::keyClick(slider, up ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(slider->value(), before + (up ? 1 : -1));
        sent.append(w->ReportHex());
    }

    void ClickLed(int n) {
        w->ClickLed(n);
        sent.append(w->ReportHex());
    }

    /// The board's switch moved the other way from what the window shows.
    QString PushSwitch() {
        const bool pressed = w->Text("lblButtonStatus") == kPressed;
        board->Command(pressed ? "release" : "press");
        return pressed ? kNotPressed : kPressed;
    }

    void Unplug(Leave how) {
        const qsizetype from = board->Lines().size();
        board->Command("unplug");
        const qsizetype unplugged = board->WaitForLine("unplugged", from, kTimeout);
        QVERIFY2(unplugged >= 0, board->Errors().constData());
        QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
        QCOMPARE(w->window->ClaimedDevice(), nullptr);
        QVERIFY(w->BoardControlsDisabled());

        // What got through before the device went is what was written, in order; only the
        // last change may have been lost with the device.
        const QList<QByteArray> received = SessionReports(unplugged);
        if (how == Leave::RightAfterChange) {
            QVERIFY2(
                received == sent || received == sent.first(sent.size() - 1),
                ("received " + received.join(", ") + "; written " + sent.join(", ")).constData());
        } else {
            QCOMPARE(received, sent);
        }
    }

    void ExpectNothingLeft(int cycle) {
        QCOMPARE(w->window->ListedDeviceCount(), listed_detached);
        // A released board's reader and writer end on their own threads, soon after.
        ProcessResources now;
        QTRY_VERIFY_WITH_TIMEOUT((now = ProcessResources::Settled()).threads == detached.threads &&
                                     now.descriptors == detached.descriptors,
                                 kTimeout);
        QVERIFY2(
            now.threads == detached.threads && now.descriptors == detached.descriptors,
            qPrintable(QString("after cycle %1: %2, detached at start: %3\n%4\n%5")
                           .arg(cycle)
                           .arg(QString::fromStdString(Describe(now)))
                           .arg(QString::fromStdString(Describe(detached)))
                           .arg(QString::fromStdString(ProcessResources::ThreadNames()))
                           .arg(QString::fromStdString(ProcessResources::DescriptorTargets()))));
    }

    void RunCycle(int cycle) {
        QElapsedTimer clock;
        clock.start();
        const Leave how = LeaveFor(cycle);

        Plug();
        if (QTest::currentTestFailed()) return;

        StepSlider(cycle);
        if (QTest::currentTestFailed()) return;
        ExpectAllReceived();
        ClickLed((cycle * 7) % TfrmMain::kLedCount);
        ExpectAllReceived();
        if (QTest::currentTestFailed()) return;

        for (int push = 0; push < 2; ++push) {
            const QString shown = PushSwitch();
            QTRY_COMPARE_WITH_TIMEOUT(w->Text("lblButtonStatus"), shown, kTimeout);
        }
        if (how == Leave::RightAfterChange) {
            if (cycle % 8 == 1) {
                ClickLed((cycle * 5 + 3) % TfrmMain::kLedCount);
            } else {
                StepSlider(cycle + 1);
            }
        } else if (how == Leave::RightAfterSwitchPush) {
            const QString before = w->Text("lblButtonStatus");
            const QString pushed = PushSwitch();
            Unplug(how);
            if (QTest::currentTestFailed()) return;
            // Shown in time or dropped with the device, but never anything else.
            QVERIFY(w->Text("lblButtonStatus") == before || w->Text("lblButtonStatus") == pushed);
        }
        if (QTest::currentTestFailed()) return;
        if (how != Leave::RightAfterSwitchPush) Unplug(how);
        if (QTest::currentTestFailed()) return;

        ExpectNothingLeft(cycle);
        cycle_ms.push_back(clock.elapsed());
    }

    /// One session of its own first, so that what Qt, hidapi and udev set up once is there
    /// before anything is counted.
    static void WarmUp() {
        SystemWindow warm;
        VirtualBoardProcess warm_board;
        if (!warm_board.Start({"--unplugged"})) qFatal("virtual board did not start");
        warm.Start();
        warm_board.Command("plug");
        QTRY_COMPARE_WITH_TIMEOUT(warm.Status(), kDetected, kTimeout);
        warm.ClickLed(0);
        warm_board.Command("press");
        QTRY_COMPARE_WITH_TIMEOUT(warm.Text("lblButtonStatus"), kPressed, kTimeout);
        warm_board.Command("unplug");
        QTRY_COMPARE_WITH_TIMEOUT(warm.Status(), kNotDetected, kTimeout);
        warm.Close();
        warm_board.Quit();
    }

private slots:
    void plugUnplugCycles() {
        // Qt's pool threads stay until told to go, so that they cannot end in mid-count.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        WarmUp();
        if (QTest::currentTestFailed()) return;
        const ProcessResources before = ProcessResources::Settled();
        QElapsedTimer clock;
        clock.start();

        board = std::make_unique<VirtualBoardProcess>();
        QVERIFY(board->Start({"--unplugged"}));
        w = std::make_unique<SystemWindow>();
        w->Start();
        QTRY_COMPARE_WITH_TIMEOUT(w->Status(), kNotDetected, kTimeout);
        detached = ProcessResources::Settled();
        listed_detached = w->window->ListedDeviceCount();

        int cycles = 0;
        for (; cycles < kCycles && !QTest::currentTestFailed(); ++cycles) RunCycle(cycles);
        const qint64 elapsed = clock.elapsed();
        const ProcessResources at_end = ProcessResources::Settled();

        w.reset();
        board->Quit();
        board.reset();
        const ProcessResources after = ProcessResources::Settled();
        std::sort(cycle_ms.begin(), cycle_ms.end());
        qInfo(
            "%d cycles in %lld ms (per cycle: median %lld ms, max %lld ms); detached: %s at "
            "start, %s at end; without window and board: %s before, %s after",
            cycles, static_cast<long long>(elapsed),
            static_cast<long long>(cycle_ms.empty() ? 0 : cycle_ms[cycle_ms.size() / 2]),
            static_cast<long long>(cycle_ms.empty() ? 0 : cycle_ms.back()),
            Describe(detached).c_str(), Describe(at_end).c_str(), Describe(before).c_str(),
            Describe(after).c_str());
        QCOMPARE(cycles, kCycles);
        QVERIFY2(after.threads == before.threads && after.descriptors == before.descriptors,
                 (ProcessResources::ThreadNames() + "\n" + ProcessResources::DescriptorTargets())
                     .c_str());
    }
};

QTEST_MAIN(HotplugSoakTest)
#include "hotplug_soak_test.moc"
