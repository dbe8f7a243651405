// SPDX-License-Identifier: MIT
// The board plugged in and pulled out many times under the real window, with input reports
// flowing, the controls in use, and the board vanishing in the middle of a write and while an
// input report is on its way to the window. Each claim must start with the report as it stands,
// and nothing may be left behind: threads, descriptors, device handles, device entries.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QThreadPool>
#include <atomic>
#include <thread>

#include "tests/soak/process_resources.h"
#include "tests/soak/wait_until.h"
#include "tests/ui/window_fixture.h"

namespace {

constexpr int kCycles = 1000;

/// How the board leaves at the end of a cycle.
enum class Leave {
    Quietly,            // between two user actions
    InsideWrite,        // from inside the write of a control change
    DuringWrites,       // from another thread while the window writes
    DuringHandOff,      // while the reader holds a report and waits for the window
    WithReportsQueued,  // with a burst of input reports not yet read
};
constexpr int kLeaveKinds = 5;

const QString kDetected = QStringLiteral(" RGB Demo Board Detected");
const QString kNotDetected = QStringLiteral(" RGB Demo Board not Detected");
const QString kPressed = QStringLiteral("SW5 Pressed");
const QString kNotPressed = QStringLiteral("SW5 Not Pressed");

QString CaptionFor(std::uint8_t first_data_byte) {
    return first_data_byte == 0 ? kPressed : kNotPressed;
}

const char* const kSliders[] = {"trbRed", "trbGreen", "trbBlue", "trbIntensity"};
const Qt::Key kSliderKeys[] = {Qt::Key_Up,       Qt::Key_PageUp, Qt::Key_Down,
                               Qt::Key_PageDown, Qt::Key_End,    Qt::Key_Home};

}  // namespace

class HotplugSoakTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> fixture;
    std::string board;       // path of the board plugged in this cycle
    std::size_t pushed = 0;  // input reports pushed to it
    // The board's write hook, on the writer's thread, pulls it out once.
    std::atomic<bool> pull_on_next_write = false;
    std::atomic<bool> board_gone = false;  // pulled out by that hook
    bool gone_any_time = false;            // another thread may pull it out at any moment

    WindowFixture& F() { return *fixture; }

    /// Lets the reader take and hand over everything pushed so far.
    bool InputsHandled() {
        return WaitUntil([&] {
            const board::HidDevice* claimed = F().window->ClaimedDevice();
            return F().backend.InputsConsumed(board) == pushed &&
                   F().backend.ReaderWaiting(board) &&
                   (claimed == nullptr || !claimed->InputPending());
        });
    }

    /// What a user action must write while the board is there.
    enum class Expect { Write, NoWrite, Either };

    /// One user action; checks that it wrote at most one report, and that one the current one.
    void Act(const std::function<void()>& action, Expect expect) {
        const std::size_t before = F().backend.TotalWrites();
        action();
        QVERIFY(F().WritesDone());
        const std::size_t added = F().backend.TotalWrites() - before;
        QVERIFY2(added <= 1, "one action, one write at most");
        if (added == 1) {
            const auto [path, bytes] = F().backend.LastWrite();
            QCOMPARE(path, board);
            QCOMPARE(Hex(bytes), Hex(F().window->Report()));
        }
        if (board_gone || expect == Expect::NoWrite) {
            QCOMPARE(added, std::size_t{0});
        } else if (expect == Expect::Write && !gone_any_time) {
            QCOMPARE(added, std::size_t{1});
        }
    }

    void UseControls(int cycle) {
        auto* auto_send = F().Find<QAbstractButton>("chbAuto");
        auto* send = F().Find<QAbstractButton>("btnSend");
        const bool manual_round = cycle % 10 == 3;
        if (manual_round) {
            QTest::mouseClick(auto_send, Qt::LeftButton);
            QVERIFY(!auto_send->isChecked());
        }
        // A slider or the knob at its end does not move, and so writes nothing.
        const Expect if_moved = auto_send->isChecked() ? Expect::Either : Expect::NoWrite;
        const Expect change = auto_send->isChecked() ? Expect::Write : Expect::NoWrite;
        for (int step = 0; step < 3; ++step) {
            const int k = cycle * 3 + step;
            Act([&] { QTest::keyClick(F().Find(kSliders[k % 4]), kSliderKeys[k % 6]); }, if_moved);
            Act([&] { QTest::mouseClick(F().window->LedBox(k % 32), Qt::LeftButton); }, change);
        }
        if (cycle % 4 == 1) {
            const int mode = (cycle / 4) % 3;
            const QString item = QStringLiteral("rdgSequenceItem%1").arg(mode);
            auto* button = F().window->findChild<QRadioButton*>(item);
            Act([&] { QTest::mouseClick(button, Qt::LeftButton); }, Expect::Either);
            QCOMPARE(F().window->Report().Mode(), mode);
            if (mode != 0) {
                Act([&] { QTest::keyClick(F().Find("whlSpeed"), Qt::Key_PageUp); }, if_moved);
            }
        }
        Act([&] { QTest::mouseClick(send, Qt::LeftButton); }, Expect::Write);
        if (manual_round) {
            QTest::mouseClick(auto_send, Qt::LeftButton);
            QVERIFY(auto_send->isChecked());
        }
    }

    void ShowSwitch(std::uint8_t state) {
        F().backend.PushInput(board, {0, state, std::uint8_t(pushed), 0xA5});
        ++pushed;
        QVERIFY(InputsHandled());
        QCOMPARE(F().Text("lblButtonStatus"), CaptionFor(state));
    }

    void PullOut(Leave how, int cycle) {
        switch (how) {
            case Leave::Quietly:
                F().backend.Unplug(board);
                F().DevicesChanged();
                break;
            case Leave::InsideWrite:
                // The hook given at plug time pulls the board out inside this write.
                pull_on_next_write = true;
                Act([&] { QTest::keyClick(F().window->LedBox(cycle % 32), Qt::Key_Space); },
                    Expect::NoWrite);
                QVERIFY(board_gone);
                // The reader's failed read tells the controller, which drops the claim before
                // any watcher notification.
                QVERIFY(WaitUntil([&] { return F().window->ClaimedDevice() == nullptr; }));
                Act([&] { QTest::keyClick(F().Find("trbGreen"), Qt::Key_PageUp); },
                    Expect::NoWrite);
                F().DevicesChanged();
                break;
            case Leave::DuringWrites: {
                const int attempts = F().backend.WriteAttempts(board);
                gone_any_time = true;
                std::thread puller([this, attempts] {
                    WaitUntil([&] { return F().backend.WriteAttempts(board) >= attempts + 2; },
                              false);
                    F().backend.Unplug(board);
                });
                for (int i = 0; i < 6; ++i) {
                    Act([&] { QTest::keyClick(F().Find(kSliders[i % 4]), Qt::Key_PageUp); },
                        Expect::Either);
                    Act([&] { QTest::mouseClick(F().window->LedBox(i), Qt::LeftButton); },
                        Expect::Write);
                }
                puller.join();
                gone_any_time = false;
                F().DevicesChanged();
                break;
            }
            case Leave::DuringHandOff: {
                const QString shown = F().Text("lblButtonStatus");
                F().backend.PushInput(board, {0, std::uint8_t(shown == kPressed ? 1 : 0)});
                ++pushed;
                // The reader has the report and waits for the window, which has not run yet;
                // the notification is handled first, as when it was queued ahead of the report.
                QVERIFY(
                    WaitUntil([&] { return F().backend.InputsConsumed(board) == pushed; }, false));
                F().backend.Unplug(board);
                F().watcher.NotifyNow();
                QCOMPARE(F().window->ClaimedDevice(), nullptr);
                WindowFixture::Settle();
                QCOMPARE(F().Text("lblButtonStatus"), shown);  // not from a released board
                break;
            }
            case Leave::WithReportsQueued: {
                // A burst handed over one report at a time: the window shows the last.
                std::uint8_t state = 0;
                for (int i = 0; i < 16; ++i) {
                    state = std::uint8_t((cycle + i) % 3);
                    F().backend.PushInput(board, {0, state});
                    ++pushed;
                }
                QVERIFY(InputsHandled());
                QCOMPARE(F().Text("lblButtonStatus"), CaptionFor(state));
                // Another burst, pulled out before it is read: the claim goes all the same.
                for (int i = 0; i < 16; ++i) {
                    F().backend.PushInput(board, {0, std::uint8_t(i % 2)});
                }
                F().backend.Unplug(board);
                F().DevicesChanged();
                break;
            }
        }
    }

    /// Options for a board that pulls itself out inside a write once pull_on_next_write is set.
    fakes::PlugOptions UnplugInsideWrite() {
        fakes::PlugOptions options;
        options.on_write = [this, path = board] {
            if (pull_on_next_write) {
                pull_on_next_write = false;
                // Said before it happens: the reader's failed read can drop the claim, and let
                // the window's thread go on, as soon as the board is out.
                board_gone = true;
                F().backend.Unplug(path);
            }
        };
        return options;
    }

    void RunCycle(int cycle, const ProcessResources& detached) {
        const auto how = static_cast<Leave>(cycle % kLeaveKinds);
        // Every other cycle the board comes back on the same node, as a quick replug can.
        board = cycle % 2 == 0 ? std::string("/dev/hidraw-soak")
                               : "/dev/hidraw-soak" + std::to_string(cycle);
        pushed = 0;
        board_gone = false;
        const fakes::PlugOptions options =
            how == Leave::InsideWrite ? UnplugInsideWrite() : fakes::PlugOptions{};

        const QByteArray report_at_plug = Hex(F().window->Report());
        const std::size_t writes_before = F().backend.TotalWrites();
        F().backend.PlugAt(board, WindowFixture::kVendor, WindowFixture::kProduct, options);
        F().DevicesChanged();
        QVERIFY(F().window->ClaimedDevice() != nullptr);
        QCOMPARE(F().backend.TotalWrites(), writes_before + 1);
        QCOMPARE(F().backend.LastWrite().first, board);
        QCOMPARE(Hex(F().backend.LastWrite().second), report_at_plug);
        QCOMPARE(F().Text("lblHIDstatus"), kDetected);
        QCOMPARE(F().backend.OpenHandles(), 2);  // the writer and the reader
        QCOMPARE(ProcessResources::Now().own_threads, detached.own_threads + 2);
        QCOMPARE(F().window->ListedDeviceCount(), std::size_t{2});  // the board and a mouse

        if (cycle % 25 == 12) {  // another HID device comes and goes: the claim stays as it is
            board::HidDevice* claimed = F().window->ClaimedDevice();
            const std::size_t writes = F().backend.TotalWrites();
            const std::string keyboard = F().backend.Plug(0x046D, 0xC31C);
            F().DevicesChanged();
            F().backend.Unplug(keyboard);
            F().DevicesChanged();
            QCOMPARE(F().window->ClaimedDevice(), claimed);
            QCOMPARE(F().backend.TotalWrites(), writes);
        }

        ShowSwitch(std::uint8_t(cycle % 3 == 0 ? 0 : cycle % 256));
        if (QTest::currentTestFailed()) {
            return;
        }
        UseControls(cycle);
        if (QTest::currentTestFailed()) {
            return;
        }
        ShowSwitch(std::uint8_t(cycle % 2));
        if (QTest::currentTestFailed()) {
            return;
        }

        PullOut(how, cycle);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(F().window->ClaimedDevice(), nullptr);
        QCOMPARE(F().Text("lblHIDstatus"), kNotDetected);
        QVERIFY(!F().Find("trbRed")->isEnabled());
        // Released readers and writers end on their own threads, soon after.
        QVERIFY(WaitUntil([&] { return F().backend.OpenHandles() == 0; }));
        QCOMPARE(F().window->ListedDeviceCount(), std::size_t{1});
        QVERIFY(
            WaitUntil([&] { return ProcessResources::Now().own_threads == detached.own_threads; }));

        if (cycle % 7 == 0) {  // the disabled controls write nothing while detached
            const std::size_t writes = F().backend.TotalWrites();
            QTest::keyClick(F().Find("trbBlue"), Qt::Key_PageUp);
            QTest::mouseClick(F().window->LedBox(5), Qt::LeftButton);
            QTest::mouseClick(F().Find<QAbstractButton>("btnSend"), Qt::LeftButton);
            QCOMPARE(F().backend.TotalWrites(), writes);
        }
    }

    /// One short session, so that what Qt sets up once (fonts, pools) is there before counting.
    static void WarmUp() {
        WindowFixture warm;
        const std::string board = warm.PlugBoard();
        warm.Start();
        QTest::keyClick(warm.Find("trbRed"), Qt::Key_PageUp);
        QTest::mouseClick(warm.window->LedBox(1), Qt::LeftButton);
        warm.backend.PushInput(board, {0, 0});
        WaitUntil([&] { return warm.backend.InputsConsumed(board) == 1; });
        warm.backend.Unplug(board);
        warm.DevicesChanged();
        warm.window.reset();
        WindowFixture::Settle();
    }

private slots:
    void plugUnplugCycles() {
        // Qt's pool threads stay until told to go, so that they cannot end in mid-count.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        WarmUp();
        const ProcessResources before = ProcessResources::Settled();
        const std::string descriptors_before =
            ProcessResources::DescriptorTargets() + ProcessResources::ThreadNames();
        QElapsedTimer clock;
        clock.start();

        fixture = std::make_unique<WindowFixture>();
        F().backend.Plug(0x046D, 0xC077);
        F().Start();
        QCOMPARE(F().window->ClaimedDevice(), nullptr);
        const ProcessResources detached = ProcessResources::Now();

        int cycles = 0;
        for (; cycles < kCycles && !QTest::currentTestFailed(); ++cycles) {
            RunCycle(cycles, detached);
        }
        QCOMPARE(cycles, kCycles);

        fixture->window.reset();
        WindowFixture::Settle();
        QCOMPARE(fixture->backend.OpenHandles(), 0);
        const ProcessResources after = ProcessResources::Settled();
        fixture.reset();
        qInfo("%d cycles in %lld ms; threads %d -> %d (own %d -> %d), descriptors %d -> %d", cycles,
              static_cast<long long>(clock.elapsed()), before.threads, after.threads,
              before.own_threads, after.own_threads, before.descriptors, after.descriptors);
        QVERIFY2(after.threads == before.threads,
                 ("before: " + descriptors_before + "\nafter:  " +
                  ProcessResources::DescriptorTargets() + ProcessResources::ThreadNames())
                     .c_str());
        QVERIFY2(after.descriptors == before.descriptors,
                 ("before: " + descriptors_before + "\nafter:  " +
                  ProcessResources::DescriptorTargets() + ProcessResources::ThreadNames())
                     .c_str());
    }
};

QTEST_MAIN(HotplugSoakTest)
#include "hotplug_soak_test.moc"
