// SPDX-License-Identifier: MIT
// rgb-led-ctl's poll(2) event loop: posts from any thread, descriptors, timers, ending
// registrations from inside callbacks, and what is dropped with the loop.
#include "board/poll_event_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using board::PollEventLoop;
using namespace std::chrono_literals;

namespace {

/// Fails the test and ends Run() if it has not ended after @p limit: a loop under test that
/// hangs must not hang the suite.
std::unique_ptr<board::Subscription> Guard(PollEventLoop& loop, bool& timed_out,
                                           std::chrono::milliseconds limit = 10s) {
    return loop.Every(limit, [&loop, &timed_out] {
        timed_out = true;
        loop.Quit();
    });
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) qFatal("pipe2 failed");
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        ::close(read_end);
        ::close(write_end);
    }
    void Put() const { QCOMPARE(::write(write_end, "x", 1), ssize_t{1}); }
    void Drain() const {
        char buffer[64];
        while (::read(read_end, buffer, sizeof buffer) > 0) {
        }
    }
};

}  // namespace

class PollEventLoopTest : public QObject {
    Q_OBJECT
private slots:
    void postsFromOtherThreadsRunOnTheLoopThreadInOrder() {
        PollEventLoop loop;
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        constexpr int kThreads = 4;
        constexpr int kPostsEach = 500;
        std::vector<std::vector<int>> seen(kThreads);
        int total = 0;
        bool all_on_loop_thread = true;
        const std::thread::id loop_thread = std::this_thread::get_id();

        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kPostsEach; ++i) {
                    loop.Post([&, t, i] {
                        all_on_loop_thread =
                            all_on_loop_thread && std::this_thread::get_id() == loop_thread;
                        seen[static_cast<std::size_t>(t)].push_back(i);
                        if (++total == kThreads * kPostsEach) loop.Quit();
                    });
                }
            });
        }
        loop.Run();
        for (auto& poster : posters) poster.join();

        QVERIFY(!timed_out);
        QVERIFY(all_on_loop_thread);
        for (const auto& from_one_thread : seen) {
            QCOMPARE(int(from_one_thread.size()), kPostsEach);
            QVERIFY(std::is_sorted(from_one_thread.begin(), from_one_thread.end()));
        }
    }

    void postNeverRunsInline() {
        PollEventLoop loop;
        bool ran = false;
        loop.Post([&] {
            loop.Post([&] {
                ran = true;
                loop.Quit();
            });
            QVERIFY(!ran);  // queued behind the running call, not run inside it
        });
        QVERIFY(!ran);
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        loop.Run();
        QVERIFY(ran);
        QVERIFY(!timed_out);
    }

    void quitFromAnotherThreadWakesAnIdleLoop() {
        PollEventLoop loop;
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        std::thread quitter([&] {
            std::this_thread::sleep_for(50ms);
            loop.Quit();
        });
        loop.Run();
        quitter.join();
        QVERIFY(!timed_out);
    }

    void quitStopsTheRestOfABatchWhichRunsNextTime() {
        PollEventLoop loop;
        std::vector<int> order;
        loop.Post([&] {
            order.push_back(1);
            loop.Quit();
        });
        loop.Post([&] { order.push_back(2); });
        loop.Run();
        QCOMPARE(order, std::vector<int>{1});
        loop.Post([&] {
            order.push_back(3);
            loop.Quit();
        });
        loop.Run();
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    }

    void readableDescriptorCallsUntilItsSubscriptionEnds() {
        PollEventLoop loop;
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        Pipe pipe;
        int calls = 0;
        std::unique_ptr<board::Subscription> watch;
        watch = loop.WatchReadable(pipe.read_end, [&] {
            pipe.Drain();
            if (++calls == 3) {
                watch.reset();  // ends its own registration while running
                pipe.Put();     // readable again, but no longer watched
                loop.Post([&] { loop.Post([&] { loop.Quit(); }); });
            } else {
                pipe.Put();
            }
        });
        pipe.Put();
        loop.Run();
        QVERIFY(!timed_out);
        QCOMPARE(calls, 3);
    }

    void callbackMayEndAnotherRegistrationDueInTheSamePass() {
        PollEventLoop loop;
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        Pipe first;
        Pipe second;
        int first_calls = 0;
        int second_calls = 0;
        std::unique_ptr<board::Subscription> watch_first;
        std::unique_ptr<board::Subscription> watch_second;
        // Whichever runs first ends the other: both are readable in the same poll.
        watch_first = loop.WatchReadable(first.read_end, [&] {
            ++first_calls;
            watch_second.reset();
            loop.Post([&] { loop.Quit(); });
        });
        watch_second = loop.WatchReadable(second.read_end, [&] {
            ++second_calls;
            watch_first.reset();
            loop.Post([&] { loop.Quit(); });
        });
        first.Put();
        second.Put();
        loop.Run();
        QVERIFY(!timed_out);
        QCOMPARE(first_calls + second_calls, 1);
    }

    void timerTicksRepeatedlyUntilItsSubscriptionEnds() {
        PollEventLoop loop;
        bool timed_out = false;
        const auto guard = Guard(loop, timed_out);
        int ticks = 0;
        std::unique_ptr<board::Subscription> timer;
        timer = loop.Every(5ms, [&] {
            if (++ticks == 3) {
                timer.reset();
                loop.Post([&] { loop.Quit(); });
            }
        });
        const auto started = std::chrono::steady_clock::now();
        loop.Run();
        QVERIFY(!timed_out);
        QCOMPARE(ticks, 3);
        // Three intervals at the least: a timer never fires early.
        QVERIFY(std::chrono::steady_clock::now() - started >= 15ms);
    }

    void cancelledPostDoesNotRun() {
        PollEventLoop loop;
        bool cancelled_ran = false;
        bool kept_ran = false;
        auto cancelled = loop.PostCancellable([&] { cancelled_ran = true; });
        auto kept = loop.PostCancellable([&] { kept_ran = true; });
        cancelled.reset();
        loop.Post([&] { loop.Quit(); });
        loop.Run();
        QVERIFY(!cancelled_ran);
        QVERIFY(kept_ran);
    }

    void pendingPostsAreDroppedWithTheLoop() {
        auto token = std::make_shared<int>(0);
        std::unique_ptr<board::Subscription> outliving;
        {
            PollEventLoop loop;
            loop.Post([token] {});
            outliving = loop.Every(1s, [token] {});
            QCOMPARE(token.use_count(), 3L);
        }
        // The post is gone with the loop; a subscription may outlive it and end later.
        QCOMPARE(token.use_count(), 2L);
        outliving.reset();
        QCOMPARE(token.use_count(), 1L);
    }
};

QTEST_GUILESS_MAIN(PollEventLoopTest)
#include "poll_event_loop_test.moc"
