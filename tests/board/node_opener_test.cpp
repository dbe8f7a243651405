// SPDX-License-Identifier: MIT
#include "board/node_opener.h"

#include <QtTest>
#include <condition_variable>
#include <future>
#include <thread>

#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using board::NodeOpener;
using namespace std::chrono_literals;

namespace {

/// Where the system holds the opener's thread (in an open, or in a close) until the test lets
/// it through.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        opened_.wait(lock, [&] { return open_; });
        --inside_;
        ++passed_;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int Inside() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    int Passed() const {
        std::lock_guard lock(mutex_);
        return passed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int inside_ = 0;
    int passed_ = 0;
};

/// A handle whose close waits at a gate.
class HeldCloseHandle final : public board::HidHandle {
public:
    explicit HeldCloseHandle(std::shared_ptr<Gate> closes) : closes_(std::move(closes)) {}
    ~HeldCloseHandle() override { closes_->Pass(); }
    int Write(const std::uint8_t*, std::size_t) override { return -1; }
    int Read(std::uint8_t*, std::size_t, std::chrono::milliseconds) override { return 0; }
    void CancelRead() override {}
    std::size_t InputReportLength() const override { return 1; }

private:
    std::shared_ptr<Gate> closes_;
};

/// A system whose opens and closes wait at gates.
class HeldBackend final : public board::HidBackend {
public:
    std::vector<board::HidDeviceInfo> Enumerate() override { return {}; }
    board::OpenResult Open(const std::string&) override {
        opens->Pass();
        return {std::make_unique<HeldCloseHandle>(closes), 0};
    }

    const std::shared_ptr<Gate> opens = std::make_shared<Gate>();
    const std::shared_ptr<Gate> closes = std::make_shared<Gate>();
};

}  // namespace

class NodeOpenerTest : public QObject {
    Q_OBJECT
private slots:
    void theOpenerDoesNotWaitForTheCloseOfAnOpenNobodyWants() {
        const std::shared_ptr<HeldBackend> shared_backend = std::make_shared<HeldBackend>();
        HeldBackend& backend = *shared_backend;
        QtEventLoop loop;
        auto opener = std::make_unique<NodeOpener>(shared_backend, loop);
        std::unique_ptr<NodeOpener::Request> request = opener->Ask("node", nullptr);
        QVERIFY(WaitUntil([&] { return backend.opens->Inside() == 1; }, false));
        request.reset();  // the handle the open gives is closed on the opener's thread
        backend.opens->Open();
        QVERIFY(WaitUntil([&] { return backend.closes->Inside() == 1; }, false));

        // The opener goes on a thread of its own, so that one that waits fails here, not hangs.
        std::promise<void> opener_gone;
        std::future<void> gone = opener_gone.get_future();
        std::thread ending([&] {
            opener.reset();
            opener_gone.set_value();
        });
        const bool returned = gone.wait_for(5s) == std::future_status::ready;
        backend.closes->Open();
        ending.join();
        QVERIFY(returned);
        QVERIFY(WaitUntil([&] { return backend.closes->Passed() == 1; }, false));
    }

    // An open that finished and that nobody took leaves its handle to be closed on the
    // opener's thread; the opener goes before that thread has begun the close, which the
    // system then holds. Whether the thread has begun is a race, run many times.
    void theOpenerDoesNotWaitForACloseStillOwed() {
        for (int round = 0; round < 50; ++round) {
            const auto shared_backend = std::make_shared<HeldBackend>();
            HeldBackend& backend = *shared_backend;
            backend.opens->Open();
            QtEventLoop loop;
            auto opener = std::make_unique<NodeOpener>(shared_backend, loop);
            std::unique_ptr<NodeOpener::Request> request = opener->Ask("node", nullptr);
            QVERIFY(WaitUntil([&] { return backend.opens->Passed() == 1; }, false));
            std::this_thread::sleep_for(1ms);  // the result is stored for the request by then
            std::promise<void> opener_gone;
            std::future<void> gone = opener_gone.get_future();
            std::thread ending([&] {
                request.reset();  // owes the close of its handle
                opener.reset();
                opener_gone.set_value();
            });
            const bool returned = gone.wait_for(5s) == std::future_status::ready;
            backend.closes->Open();
            ending.join();
            QVERIFY2(returned, qPrintable(QString("round %1").arg(round)));
            QVERIFY(WaitUntil([&] { return backend.closes->Passed() == 1; }, false));
        }
    }

    // An open the system holds back outlives the opener and its asker: the backend it opens on
    // lives until that open has returned, and goes then.
    void anOpenInProgressKeepsItsBackendAlive() {
        auto shared_backend = std::make_shared<HeldBackend>();
        const std::shared_ptr<Gate> opens = shared_backend->opens;
        const std::shared_ptr<Gate> closes = shared_backend->closes;
        const std::weak_ptr<HeldBackend> backend_seen = shared_backend;
        QtEventLoop loop;
        auto opener = std::make_unique<NodeOpener>(std::move(shared_backend), loop);
        std::unique_ptr<NodeOpener::Request> request = opener->Ask("node", nullptr);
        QVERIFY(WaitUntil([&] { return opens->Inside() == 1; }, false));
        request.reset();
        opener.reset();
        QVERIFY(!backend_seen.expired());  // the open still runs in it
        closes->Open();
        opens->Open();
        QVERIFY(WaitUntil([&] { return backend_seen.expired(); }, false));
        QCOMPARE(closes->Passed(), 1);  // the handle it gave was closed there
    }
};

QTEST_GUILESS_MAIN(NodeOpenerTest)
#include "node_opener_test.moc"
