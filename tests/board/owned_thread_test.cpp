// SPDX-License-Identifier: MIT
#include "board/owned_thread.h"

#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <future>
#include <optional>
#include <thread>

#include "tests/soak/wait_until.h"

using board::OwnedThread;
using namespace std::chrono_literals;

namespace {

/// A call the system holds until the test lets it return, as a write to a board that has
/// stopped taking reports is.
class HeldCall {
public:
    void Make() {
        std::unique_lock lock(mutex_);
        returns_.wait(lock, [&] { return released_; });
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        returns_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable returns_;
    bool released_ = false;
};

/// What a worker thread shares with its owner.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool in_call = false;  // the thread is inside HeldCall::Make()
    bool AskToStop() {
        stopping = true;
        wake.notify_all();
        return in_call;
    }
};

/// Waits for a stop, then takes a moment to end: an owner that joins it waits that moment out.
void IdleUntilStopped(const std::shared_ptr<Worker>& worker) {
    {
        std::unique_lock lock(worker->mutex);
        worker->wake.wait(lock, [&] { return worker->stopping; });
    }
    std::this_thread::sleep_for(100ms);
}

/// A worker that tells whether its owner held its mutex when it asked it to stop: another
/// thread tries the mutex meanwhile. Nothing else holds it then, as the thread waits.
struct LockChecked {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool waiting = false;
    std::optional<bool> held_when_asked;
    bool AskToStop() {
        std::thread probe([this] {
            const bool free = mutex.try_lock();
            if (free) mutex.unlock();
            held_when_asked = !free;
        });
        probe.join();
        stopping = true;
        wake.notify_all();
        return false;
    }
};

bool InCall(Worker& worker) {
    std::lock_guard lock(worker.mutex);
    return worker.in_call;
}

}  // namespace

class OwnedThreadTest : public QObject {
    Q_OBJECT
private slots:
    void anIdleThreadIsStoppedAndJoined() {
        auto state = std::make_shared<Worker>();
        const std::weak_ptr<Worker> shared = state;
        const int others = board::CountOwnedThreads();
        {
            OwnedThread<Worker> owner(std::move(state), &IdleUntilStopped);
            QVERIFY(!shared.expired());
            QCOMPARE(board::CountOwnedThreads(), others + 1);
        }
        // Joined: its function has returned and let go of the state; no thread is left behind.
        QVERIFY(shared.expired());
        QCOMPARE(board::CountOwnedThreads(), others);
    }

    void aThreadHeldInACallIsNotWaitedForAndEndsOnceTheCallReturns() {
        auto state = std::make_shared<Worker>();
        const std::weak_ptr<Worker> shared = state;
        auto call = std::make_shared<HeldCall>();
        auto seen = std::make_shared<std::promise<bool>>();
        std::future<bool> stop_seen = seen->get_future();
        const int others = board::CountOwnedThreads();
        auto owner = std::make_unique<OwnedThread<Worker>>(
            std::move(state), [call, seen](const std::shared_ptr<Worker>& worker) {
                {
                    std::lock_guard lock(worker->mutex);
                    worker->in_call = true;
                }
                call->Make();
                std::lock_guard lock(worker->mutex);
                worker->in_call = false;
                seen->set_value(worker->stopping);
            });
        QVERIFY(WaitUntil([&] { return InCall(**owner); }, false));

        // The owner goes on a thread of its own, so that one that waits fails here, not hangs.
        std::promise<void> owner_gone;
        std::future<void> gone = owner_gone.get_future();
        std::thread ending([&] {
            owner.reset();
            owner_gone.set_value();
        });
        const bool returned = gone.wait_for(5s) == std::future_status::ready;
        // Still in its call: what it touches once the call returns must still be there.
        const bool state_kept = !shared.expired();
        // Let go, but not finished: it still counts as ours.
        const int let_go = board::CountOwnedThreads();
        call->Release();
        ending.join();
        QVERIFY(returned);
        QVERIFY(state_kept);
        QCOMPARE(let_go, others + 1);
        QVERIFY(stop_seen.get());
        // Once its call returned it ended and let go of the state.
        QVERIFY(WaitUntil([&] { return shared.expired(); }, false));
        QVERIFY(WaitUntil([&] { return board::CountOwnedThreads() == others; }, false));
    }

    // The stop flag and whatever else AskToStop() touches are shared with the running thread:
    // the owner asks under the state's mutex, as the thread reads them.
    void theOwnerAsksUnderTheStatesMutex() {
        auto state = std::make_shared<LockChecked>();
        {
            OwnedThread<LockChecked> owner(state, [](const std::shared_ptr<LockChecked>& worker) {
                std::unique_lock lock(worker->mutex);
                worker->waiting = true;
                worker->wake.wait(lock, [&] { return worker->stopping; });
            });
            QVERIFY(WaitUntil(
                [&] {
                    std::lock_guard lock(state->mutex);
                    return state->waiting;
                },
                false));
        }
        QVERIFY(state->held_when_asked.has_value());
        QVERIFY(*state->held_when_asked);
    }
};

QTEST_GUILESS_MAIN(OwnedThreadTest)
#include "owned_thread_test.moc"
