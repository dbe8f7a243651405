// SPDX-License-Identifier: MIT
// A reader let go of while the system holds the close of its handle, as Linux holds a hidraw
// close behind a write to the same board: the owner does not wait for it.
#include <QtTest>
#include <condition_variable>
#include <future>
#include <thread>

#include "board/device_reader.h"
#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using namespace std::chrono_literals;

namespace {

/// Reads wait until cancelled; the close waits until the test lets it through.
class HeldCloseHandle final : public board::HidHandle {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false;
        bool cancelled = false;
        bool closing = false;
        bool close_released = false;
        bool closed = false;
    };
    explicit HeldCloseHandle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~HeldCloseHandle() override {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [&] { return shared_->close_released; });
        shared_->closed = true;
    }
    int Write(const std::uint8_t*, std::size_t) override { return -1; }
    int Read(std::uint8_t*, std::size_t, std::chrono::milliseconds) override {
        std::unique_lock lock(shared_->mutex);
        shared_->reading = true;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [&] { return shared_->cancelled; });
        return 0;
    }
    void CancelRead() override {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
        shared_->changed.notify_all();
    }
    std::size_t InputReportLength() const override { return 2; }

private:
    std::shared_ptr<Shared> shared_;
};

template <typename Done>
bool Holds(const std::shared_ptr<HeldCloseHandle::Shared>& shared, Done done) {
    return WaitUntil(
        [&] {
            std::lock_guard lock(shared->mutex);
            return done(*shared);
        },
        false);
}

}  // namespace

class ReaderReleaseTest : public QObject {
    Q_OBJECT
private slots:
    void destroyingTheReaderDoesNotWaitForAHeldClose() {
        auto shared = std::make_shared<HeldCloseHandle::Shared>();
        QtEventLoop loop;
        auto reader = std::make_unique<board::DeviceReader>(
            std::make_unique<HeldCloseHandle>(shared), loop,
            [](const std::vector<std::uint8_t>&) {}, [] {});
        QVERIFY(Holds(shared, [](const auto& s) { return s.reading; }));

        // The reader goes on a thread of its own, so that one that waits fails here, not hangs.
        std::promise<void> reader_gone;
        std::future<void> gone = reader_gone.get_future();
        std::thread ending([&] {
            reader.reset();
            reader_gone.set_value();
        });
        const bool returned = gone.wait_for(5s) == std::future_status::ready;
        const bool held = Holds(shared, [](const auto& s) { return s.closing; });
        {
            std::lock_guard lock(shared->mutex);
            shared->close_released = true;
        }
        shared->changed.notify_all();
        ending.join();
        QVERIFY(returned);
        QVERIFY(held);
        // Its thread closed the handle once the system let it, and ended.
        QVERIFY(Holds(shared, [](const auto& s) { return s.closed; }));
    }
};

QTEST_GUILESS_MAIN(ReaderReleaseTest)
#include "reader_release_test.moc"
