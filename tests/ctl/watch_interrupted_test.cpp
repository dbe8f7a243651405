// SPDX-License-Identifier: MIT
// `watch` ended by SIGINT or SIGTERM, wired as rgb-led-ctl's main() wires it, in a child process
// each on the in-memory backend: a watch that has attached a board ends with 0, also after the
// board has gone again, and also when its output is blocked and the quit cannot wait for it;
// one still waiting for its first board ends with 3.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <chrono>
#include <streambuf>
#include <string>
#include <thread>

#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "tools/ctl/commands.h"
#include "tools/ctl/exit_status.h"
#include "tools/ctl/quit_signals.h"
#include "wait_end.h"

namespace {

using namespace std::chrono_literals;

/// The command's output: each line passed on to @p fd as it is flushed. With @p block_after
/// set, the flush of the first line that ends with it never returns, as a write to a pipe
/// that nobody reads.
class LineForwarder final : public std::streambuf {
public:
    LineForwarder(int fd, std::string block_after)
        : fd_(fd), block_after_(std::move(block_after)) {}

    std::string written;  ///< all of it so far

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        if (pending_.empty()) return 0;
        [[maybe_unused]] const ssize_t n = ::write(fd_, pending_.data(), pending_.size());
        written += pending_;
        const bool block = !block_after_.empty() && pending_.ends_with(block_after_ + '\n');
        pending_.clear();
        while (block) ::poll(nullptr, 0, -1);
        return 0;
    }

private:
    int fd_;
    std::string block_after_;
    std::string pending_;
};

constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;

/// In the child: runs `rgb-led-ctl ARGS` with a board plugged in or not (and unplugged once
/// "attached" is printed, with @p unplug), its output and messages going to @p out_fd.
[[noreturn]] void RunWatchChild(const QStringList& args, bool board, bool unplug,
                                const std::string& block_after, int out_fd) {
    std::vector<std::string> argv;
    for (const QString& arg : args) argv.push_back(arg.toStdString());
    const ctl::ParsedCommandLine parsed = ctl::ParseCommandLine(argv);
    if (!parsed.options) ::_exit(90);

    board::PollEventLoop loop;
    std::atomic<int> status_if_interrupted{ctl::kNoBoard};
    ctl::QuitSignals quit_signals([&loop] { loop.Quit(); }, status_if_interrupted);
    if (!quit_signals.Watching()) ::_exit(91);
    const std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    const std::string path = board ? backend.Plug(kVendor, kProduct) : std::string();

    LineForwarder out(out_fd, block_after);
    LineForwarder err(out_fd, {});
    std::ostream out_stream(&out);
    std::ostream err_stream(&err);
    ctl::Console console(out_stream, err_stream, parsed.options->common.verbosity);
    ctl::System system{shared_backend, watcher, {}};
    system.status_if_interrupted = &status_if_interrupted;

    bool unplugged = false;
    const auto unplugger = loop.Every(2ms, [&] {
        if (!unplug || unplugged || out.written.find(" attached\n") == std::string::npos) return;
        backend.Unplug(path);
        watcher.Notify();
        unplugged = true;
    });
    ::_exit(ctl::RunCommand(*parsed.options, system, loop, console));
}

/// Reads @p fd until a line ends with @p word; false after 10 s.
bool WaitForLine(int fd, const QByteArray& word, QByteArray& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const QByteArray& line : seen.split('\n')) {
            if (line.endsWith(word)) return true;
        }
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) != 1) continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, n);
    }
    return false;
}

}  // namespace

class WatchInterruptedTest : public QObject {
    Q_OBJECT
private slots:
    void endsWithItsStatus_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<QByteArray>("signalAfter");  // the end of the line printed last
        QTest::addColumn<bool>("outputBlocked");      // in that line's write
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        const QStringList watch{"watch"};
        QTest::newRow("attached, SIGINT")
            << watch << true << false << QByteArray(" attached") << false << SIGINT << 0;
        QTest::newRow("attached, SIGTERM")
            << watch << true << false << QByteArray(" attached") << false << SIGTERM << 0;
        QTest::newRow("attached, output blocked, SIGINT")
            << watch << true << false << QByteArray(" attached") << true << SIGINT << 0;
        QTest::newRow("attached, output blocked, SIGTERM")
            << watch << true << false << QByteArray(" attached") << true << SIGTERM << 0;
        QTest::newRow("attached and detached, SIGINT")
            << watch << true << true << QByteArray(" detached") << false << SIGINT << 0;
        QTest::newRow("attached and detached, output blocked, SIGTERM")
            << watch << true << true << QByteArray(" detached") << true << SIGTERM << 0;
        QTest::newRow("waiting for the first board, SIGINT")
            << QStringList{"--verbose", "--wait", "20", "watch"} << false << false
            << QByteArray("waiting for a 1FC9:0003 board") << false << SIGINT << int{ctl::kNoBoard};
    }
    void endsWithItsStatus() {
        QFETCH(QStringList, args);
        QFETCH(bool, board);
        QFETCH(bool, unplug);
        QFETCH(QByteArray, signalAfter);
        QFETCH(bool, outputBlocked);
        QFETCH(int, signal);
        QFETCH(int, status);
        int out[2];
        QCOMPARE(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            RunWatchChild(args, board, unplug, outputBlocked ? signalAfter.toStdString() : "",
                          out[1]);
        }
        ::close(out[1]);
        QVERIFY(pid > 0);
        QByteArray seen;
        const bool printed = WaitForLine(out[0], signalAfter, seen);
        if (printed) ::kill(pid, signal);
        const int ended = WaitEnd(pid);
        ::close(out[0]);
        QVERIFY2(printed, "never printed '" + signalAfter + "', only: " + seen);
        QVERIFY2(ended != -1, "the watch did not end");
        QVERIFY2(WIFEXITED(ended), "ended by its signal, not by itself");
        QCOMPARE(WEXITSTATUS(ended), status);
    }
};

QTEST_GUILESS_MAIN(WatchInterruptedTest)
#include "watch_interrupted_test.moc"
