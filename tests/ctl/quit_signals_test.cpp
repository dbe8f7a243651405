// SPDX-License-Identifier: MIT
// Quitting on SIGINT and SIGTERM, in a child process each: the program is told to quit; one
// whose thread is stuck writing to a pipe that nobody reads is ended anyway, with the status
// it would have ended with; a second signal ends it at once; one that quits in time keeps its
// own status.
#include "tools/ctl/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "wait_end.h"

namespace {

using namespace std::chrono_literals;

/// Fills the pipe behind @p fd until a write would block, then makes it blocking again.
void FillPipe(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    ::fcntl(fd, F_SETFL, flags);
}

struct Child {
    pid_t pid = -1;
    int ready = -1;  // readable once the child is set up
};

/// Forks a child that sets up QuitSignals, says it is ready, and then runs @p body, which
/// returns the child's own exit status.
Child Fork(const std::function<int(std::atomic<bool>& quit_called)>& body) {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        std::atomic<bool> quit_called{false};
        std::atomic<int> status{7};
        int code = 0;
        {
            ctl::QuitSignals quit_signals([&quit_called] { quit_called = true; }, status);
            if (!quit_signals.Watching()) ::_exit(90);
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
            code = body(quit_called);
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    return {pid, ready[0]};
}

bool WaitReady(const Child& child) {
    pollfd fd{child.ready, POLLIN, 0};
    char c;
    const bool ok = ::poll(&fd, 1, 10000) == 1 && ::read(child.ready, &c, 1) == 1;
    ::close(child.ready);
    return ok;
}

}  // namespace

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void stuckOnAFullPipe_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void stuckOnAFullPipe() {
        QFETCH(int, signal);
        int out[2];
        QCOMPARE(::pipe(out), 0);
        FillPipe(out[1]);
        const Child child = Fork([&](std::atomic<bool>&) {
            char line[64] = {};
            [[maybe_unused]] const ssize_t n = ::write(out[1], line, sizeof line);  // blocks
            return 1;
        });
        QVERIFY(child.pid > 0);
        QVERIFY(WaitReady(child));
        ::kill(child.pid, signal);
        const int status = WaitEnd(child.pid);
        ::close(out[0]);
        ::close(out[1]);
        QVERIFY2(status != -1, "the child did not end");
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 7);
    }

    void quitInTimeKeepsItsStatus() {
        const Child child = Fork([](std::atomic<bool>& quit_called) {
            while (!quit_called) std::this_thread::sleep_for(1ms);
            return 0;  // ends at once, as a loop told to quit does
        });
        QVERIFY(child.pid > 0);
        QVERIFY(WaitReady(child));
        ::kill(child.pid, SIGTERM);
        const int status = WaitEnd(child.pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void signalsStayBlockedOnceDestroyed() {
        // A signal that comes while the program ends must not change its status.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::atomic<int> status{7};
            {
                ctl::QuitSignals quit_signals([] {}, status);
            }
            ::kill(::getpid(), SIGTERM);
            ::_exit(0);
        }
        const int status = WaitEnd(pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "quit_signals_test.moc"
