// SPDX-License-Identifier: MIT
// What the controller opens again by itself, and when: an open that failed, and a reader that
// ended. The loop's repeating timers tick here only when the test ticks them, so that what
// happens at once is told apart from what waits for the next retry.
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "board/device_link.h"
#include "board/hid_controller.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using board::HidController;
using board::HidDevice;
using Clock = std::chrono::steady_clock;

namespace {

/// The program's loop, whose repeating timers tick only on Tick().
class TickedLoop final : public board::EventLoop {
public:
    void Post(std::function<void()> fn) override { loop_.Post(std::move(fn)); }
    std::unique_ptr<board::Subscription> WatchReadable(int fd,
                                                       std::function<void()> on_readable) override {
        return loop_.WatchReadable(fd, std::move(on_readable));
    }
    std::unique_ptr<board::Subscription> Every(std::chrono::milliseconds /*interval*/,
                                               std::function<void()> on_tick) override {
        auto tick = std::make_shared<std::function<void()>>(std::move(on_tick));
        timers_.push_back(tick);
        return std::make_unique<Timer>(*this, tick);
    }
    /// Ticks every timer once; one that a tick ends does not tick.
    void Tick() {
        const std::vector<std::shared_ptr<std::function<void()>>> timers = timers_;
        for (const auto& tick : timers) {
            if (std::find(timers_.begin(), timers_.end(), tick) != timers_.end()) (*tick)();
        }
    }

private:
    struct Timer final : board::Subscription {
        Timer(TickedLoop& loop, std::shared_ptr<std::function<void()>> tick)
            : loop_(loop), tick_(std::move(tick)) {}
        ~Timer() override { std::erase(loop_.timers_, tick_); }
        TickedLoop& loop_;
        std::shared_ptr<std::function<void()>> tick_;
    };

    QtEventLoop loop_;
    std::vector<std::shared_ptr<std::function<void()>>> timers_;
};

/// The in-memory system, with two faults of its own: an open that fails and gives no error
/// code (as Windows' GetLastError() may), and reads that fail when a report comes.
class ScriptedBackend final : public board::HidBackend {
public:
    std::vector<board::HidDeviceInfo> Enumerate() override { return fake.Enumerate(); }
    std::optional<board::HidDeviceInfo> Describe(const std::string& path) override {
        return fake.Describe(path);
    }
    board::OpenResult Open(const std::string& path) override {
        if (fail_without_error) return {nullptr, 0};
        board::OpenResult opened = fake.Open(path);
        if (opened.handle)
            opened.handle = std::make_unique<Handle>(std::move(opened.handle), *this);
        return opened;
    }

    fakes::FakeHidBackend fake;
    std::atomic<bool> fail_without_error{false};
    /// Reads that take a report and fail instead of returning it, from now on.
    std::atomic<int> reads_to_fail{0};

private:
    class Handle final : public board::HidHandle {
    public:
        Handle(std::unique_ptr<board::HidHandle> handle, ScriptedBackend& backend)
            : handle_(std::move(handle)), backend_(backend) {}
        int Write(const std::uint8_t* data, std::size_t length) override {
            return handle_->Write(data, length);
        }
        int Read(std::uint8_t* buffer, std::size_t capacity,
                 std::chrono::milliseconds timeout) override {
            const int n = handle_->Read(buffer, capacity, timeout);
            if (n <= 0) return n;
            int left = backend_.reads_to_fail;
            while (left > 0 && !backend_.reads_to_fail.compare_exchange_weak(left, left - 1)) {
            }
            return left > 0 ? -1 : n;
        }
        void CancelRead() override { handle_->CancelRead(); }
        std::size_t InputReportLength() const override { return handle_->InputReportLength(); }

    private:
        std::unique_ptr<board::HidHandle> handle_;
        ScriptedBackend& backend_;
    };
};

struct Rig {
    std::shared_ptr<ScriptedBackend> shared_backend = std::make_shared<ScriptedBackend>();
    ScriptedBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    TickedLoop loop;
    std::unique_ptr<HidController> controller;
    int delivered = 0;

    /// Plugs a board, starts the controller and checks the board out with a reader.
    HidDevice* Claim(std::string& path, fakes::PlugOptions options = {}) {
        path = backend.fake.Plug(0x1FC9, 0x0003, options);
        controller = std::make_unique<HidController>(shared_backend, watcher, loop);
        QCoreApplication::processEvents();
        controller->SetOnDeviceData(
            [this](HidDevice&, std::uint8_t, const std::uint8_t*, std::size_t) { ++delivered; });
        HidDevice* device = nullptr;
        if (!controller->CheckOutByIndex(device, 0)) return nullptr;
        if (!WaitUntil([&] { return !device->ReaderStartQueued(); })) return nullptr;
        return device;
    }
};

/// Runs the event loop until @p span has passed.
void RunEventsFor(Clock::duration span) {
    const Clock::time_point end = Clock::now() + span;
    WaitUntil([&] { return Clock::now() >= end; });
}

}  // namespace

class LinkRetriesTest : public QObject {
    Q_OBJECT
private slots:
    // The system failed the open and said no more: the board is not taken for open, and the
    // open is tried again.
    void anOpenThatFailsWithNoErrorCodeIsAFailureAndIsRetried() {
        Rig rig;
        rig.backend.fail_without_error = true;
        std::string path;
        HidDevice* device = rig.Claim(path);
        QVERIFY(device != nullptr);
        QCOMPARE(device->AccessState(), board::Access::Failed);
        QVERIFY(device->AccessError() != 0);
        QVERIFY(!device->AccessErrorText().empty());
        QVERIFY(!device->HasReader());
        const std::uint8_t bytes[10] = {};
        QVERIFY(!device->WriteOutputReport(bytes, sizeof bytes));

        rig.backend.fail_without_error = false;
        QVERIFY(WaitUntil([&] {
            rig.loop.Tick();
            return device->AccessState() == board::Access::ReadWrite && device->HasReader();
        }));
        QVERIFY(device->WriteOutputReport(bytes, sizeof bytes));
        QCOMPARE(rig.backend.fake.WriteCount(path), std::size_t{1});
        rig.controller->CheckIn(device);
    }

    // A reader that has been reading for a while and fails is opened again at once: the
    // reports after it are not lost until a retry.
    void aReaderThatFailsLateIsOpenedAgainAtOnce() {
        Rig rig;
        std::string path;
        HidDevice* device = rig.Claim(path);
        QVERIFY(device != nullptr);
        QVERIFY(device->HasReader());
        RunEventsFor(2 * board::DeviceLink::kRetryInterval);
        const int opens = rig.backend.fake.OpenCalls(path);
        rig.backend.reads_to_fail = 1;
        rig.backend.fake.PushInput(path, {0, 1});  // taken by a read that fails
        QVERIFY(WaitUntil([&] { return rig.backend.fake.OpenCalls(path) > opens; }));
        rig.backend.fake.PushInput(path, {0, 0});
        QVERIFY(WaitUntil([&] { return rig.delivered == 1; }));
        QVERIFY(device->HasReader());
        rig.controller->CheckIn(device);
    }

    // A reader that fails as soon as it starts is not opened again until a retry, and then
    // once a retry interval has passed: never in a loop.
    void aReaderThatFailsAtOnceWaitsForARetry() {
        Rig rig;
        std::string path;
        const Clock::time_point started = Clock::now();  // no later than the reader's start
        HidDevice* device = rig.Claim(path, {.read_fails = true});
        QVERIFY(device != nullptr);
        QVERIFY(WaitUntil([&] { return !device->HasReader(); }));
        const int opens = rig.backend.fake.OpenCalls(path);
        RunEventsFor(board::DeviceLink::kRetryInterval / 4);
        QCOMPARE(rig.backend.fake.ReadAttempts(path), 1);
        QCOMPARE(rig.backend.fake.OpenCalls(path), opens);
        rig.loop.Tick();  // too soon after it started
        QCoreApplication::processEvents();
        if (Clock::now() - started < board::DeviceLink::kRetryInterval / 2) {
            QCOMPARE(rig.backend.fake.OpenCalls(path), opens);
        }

        rig.backend.fake.SetReadFails(path, false);
        QVERIFY(WaitUntil([&] {
            rig.loop.Tick();
            return device->HasReader();
        }));
        QVERIFY(Clock::now() - started >= board::DeviceLink::kRetryInterval / 2);
        rig.backend.fake.PushInput(path, {0, 0});
        QVERIFY(WaitUntil([&] { return rig.delivered == 1; }));
        rig.controller->CheckIn(device);
    }
};

QTEST_GUILESS_MAIN(LinkRetriesTest)
#include "link_retries_test.moc"
