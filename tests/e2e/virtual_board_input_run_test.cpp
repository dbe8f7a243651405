// SPDX-License-Identifier: MIT
// The virtual board's floods and bounces on a clock of the test's: which reports go when the
// session wakes late, at the wire's pace and beyond it.
#include <QTest>
#include <chrono>
#include <vector>

#include "input_run.h"

using virtual_board::InputRun;
using namespace std::chrono_literals;

namespace {

/// Takes every input report and notes when it went, by the run's clock.
class RecordingDevice final : public virtual_board::VirtualDevice {
public:
    const virtual_board::DeviceIdentity& Identity() const override { return identity_; }
    std::string Transport() const override { return "recording"; }
    bool Plugged() const override { return true; }
    bool Plug(std::string& /*error*/) override { return true; }
    bool Unplug(std::string& /*error*/) override { return true; }
    bool SendInputReport(std::vector<std::uint8_t> bytes, std::string& /*error*/) override {
        reports.push_back(std::move(bytes));
        sent_at.push_back(now);
        return true;
    }
    bool SetIntake(const virtual_board::Intake& /*intake*/, std::string& /*error*/) override {
        return true;
    }
    bool SetGetReport(bool /*answer*/, std::string& /*error*/) override { return true; }
    pollfd PollFd() const override { return {-1, 0, 0}; }
    std::vector<virtual_board::DeviceEvent> Service(short /*revents*/) override { return {}; }

    InputRun::Clock::time_point now;
    std::vector<std::vector<std::uint8_t>> reports;
    std::vector<InputRun::Clock::time_point> sent_at;

private:
    virtual_board::DeviceIdentity identity_;
};

}  // namespace

class VirtualBoardInputRunTest : public QObject {
    Q_OBJECT
private slots:
    void lateWakeUps_data();
    void lateWakeUps();
};

void VirtualBoardInputRunTest::lateWakeUps_data() {
    QTest::addColumn<bool>("bounce");
    QTest::addColumn<int>("rate");  // reports a second
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("paced");  // never two reports within a millisecond
    QTest::newRow("flood at the wire's rate") << false << 1000 << 40 << true;
    QTest::newRow("flood below it") << false << 400 << 20 << true;
    QTest::newRow("bounce at the wire's rate") << true << 1000 << 41 << true;
    QTest::newRow("flood beyond it") << false << 10000 << 200 << false;
    QTest::newRow("bounce beyond it") << true << 15000 << 301 << false;
}

void VirtualBoardInputRunTest::lateWakeUps() {
    QFETCH(bool, bounce);
    QFETCH(int, rate);
    QFETCH(int, count);
    QFETCH(bool, paced);
    const InputRun::Clock::time_point start = InputRun::Clock::now();
    const int span_ms = count * 1000 / rate;
    InputRun run = bounce ? InputRun::Bounce(count, span_ms, start)
                          : InputRun::Flood(rate, count, std::nullopt, start);
    const InputRun::Clock::duration period =
        bounce ? std::chrono::duration_cast<InputRun::Clock::duration>(
                     std::chrono::milliseconds(span_ms)) /
                     count
               : std::chrono::duration_cast<InputRun::Clock::duration>(1s) / rate;
    RecordingDevice device;
    // The session wakes when the run asks, or 7 ms late every fifth time, as on a busy
    // machine; one wake-up in three comes 0.3 ms early.
    std::optional<std::string> end;
    device.now = start;
    for (int wake = 0; !end && wake < 100000; ++wake) {
        std::string error;
        end = run.SendDue(device, error, device.now);
        QVERIFY2(error.empty(), error.c_str());
        auto next = device.now + run.Timeout(device.now);
        if (wake % 5 == 4) next += 7ms;
        if (wake % 3 == 2) next -= 300us;
        device.now = std::max(next, device.now + 1us);
    }
    QVERIFY(end);
    QCOMPARE(int(device.reports.size()), count);
    InputRun::Clock::duration closest = InputRun::Clock::duration::max();
    for (std::size_t i = 1; i < device.sent_at.size(); ++i) {
        closest = std::min(closest, device.sent_at[i] - device.sent_at[i - 1]);
    }
    for (int n = 0; n < count; ++n) {
        // Numbered in order, none left out, none sent before it was due.
        const auto& report = device.reports[std::size_t(n)];
        QCOMPARE(report[1] | report[2] << 8 | report[3] << 16, n);
        QVERIFY(device.sent_at[std::size_t(n)] >= start + n * period);
    }
    if (paced) {
        QVERIFY2(
            closest >= 1ms,
            qPrintable(
                QString("two reports %1 us apart")
                    .arg(std::chrono::duration_cast<std::chrono::microseconds>(closest).count())));
    } else {
        // Beyond the wire's rate a late session catches up at once, as uhid allows.
        QCOMPARE(closest, InputRun::Clock::duration::zero());
    }
}

QTEST_GUILESS_MAIN(VirtualBoardInputRunTest)
#include "virtual_board_input_run_test.moc"
