// SPDX-License-Identifier: MIT
#include "board/device_writer.h"

#include <QtTest>
#include <cerrno>
#include <mutex>

#include "tests/fakes/fake_hid_backend.h"
#include "tests/soak/wait_until.h"
#include "ui/qt_event_loop.h"

using board::DeviceWriter;
using board::RetryPacing;
using std::chrono::milliseconds;
using Delays = QList<int>;

namespace {

/// Time that moves only when the test says so. The writer's pauses wait on it.
class FakeClock final : public board::WriterClock {
public:
    void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 milliseconds delay, const std::function<bool()>& stop) override {
        milliseconds until{};
        {
            std::lock_guard guard(mutex_);
            asked_ << int(delay.count());
            until = now_ + delay;
            waiting_ = true;
        }
        while (!stop()) {
            {
                std::lock_guard guard(mutex_);
                if (now_ >= until) break;
            }
            wake.wait_for(lock, milliseconds(1));  // looks at the fake time again
        }
        std::lock_guard guard(mutex_);
        waiting_ = false;
    }
    void Advance(milliseconds by) {
        std::lock_guard guard(mutex_);
        now_ += by;
    }
    /// Every pause the writer asked for, in order.
    Delays Asked() const {
        std::lock_guard guard(mutex_);
        return asked_;
    }
    bool Waiting() const {
        std::lock_guard guard(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    milliseconds now_{0};
    Delays asked_;
    bool waiting_ = false;
};

DeviceWriter::Report ReportWithRed(std::uint8_t red) {
    return {red, 0, 0xFF, 0xFF, 0xFF, 0xFF, red, 0, 0, 0};
}

}  // namespace

class DeviceWriterTest : public QObject {
    Q_OBJECT
private slots:
    void pacing_data() {
        QTest::addColumn<QList<int>>("causes");  // errno of each failed write; 0: it went through
        QTest::addColumn<QList<int>>("took");    // how long each write took, ms
        QTest::addColumn<Delays>("pauses");      // the pause after each failed write
        const QList<int> quick(8, 0);
        QTest::newRow("errors that return at once back off up to 1 s")
            << QList<int>(8, EIO) << quick << Delays{50, 100, 200, 400, 800, 1000, 1000, 1000};
        QTest::newRow("a write that goes through starts again from 50 ms")
            << QList<int>{EPIPE, EPIPE, 0, EPIPE} << quick << Delays{50, 100, 50};
        QTest::newRow("a timeout that waited on the board: the next write at once")
            << QList<int>{ETIMEDOUT, ETIMEDOUT, EIO} << QList<int>{5000, 5000, 0}
            << Delays{0, 0, 50};
        QTest::newRow("a timeout that returns at once backs off as any error")
            << QList<int>{ETIMEDOUT, ETIMEDOUT} << QList<int>{0, 10} << Delays{50, 100};
    }
    void pacing() {
        QFETCH(QList<int>, causes);
        QFETCH(QList<int>, took);
        QFETCH(Delays, pauses);
        RetryPacing pacing;
        Delays got;
        for (qsizetype k = 0; k < causes.size(); ++k) {
            if (causes[k] == 0) {
                pacing.AfterSuccess();
            } else {
                got << int(pacing.AfterFailure(causes[k], milliseconds(took[k])).count());
            }
        }
        QCOMPARE(got, pauses);
    }

    void anOwedReportWaitsOutEachPauseAndANewerOneReplacesIt() {
        fakes::FakeHidBackend backend;
        const std::string path = backend.Plug(0x1FC9, 0x0003, {.write_result = 4});  // short
        QtEventLoop loop;
        FakeClock clock;
        int told = 0;
        auto writer =
            std::make_unique<DeviceWriter>(backend.Open(path).handle, loop, [&] { ++told; }, clock);
        const auto tried = [&] { return backend.WriteAttempts(path); };
        // What each write tried: the fake keeps the first 4 bytes of a short write.
        const auto first_bytes = [&] {
            QList<int> reds;
            for (const fakes::Report& report : backend.Writes(path)) reds << report.at(0);
            return reds;
        };

        writer->Submit(ReportWithRed(1));
        QVERIFY(WaitUntil([&] { return clock.Waiting() && tried() == 1; }));
        QCOMPARE(clock.Asked(), (Delays{50}));
        QVERIFY(writer->Now().failing);
        QVERIFY(writer->Now().waiting);

        clock.Advance(milliseconds(49));
        QTest::qWait(50);
        QCOMPARE(tried(), 1);  // not before its time
        clock.Advance(milliseconds(1));
        QVERIFY(WaitUntil([&] { return tried() == 2 && clock.Asked().size() == 2; }));
        QCOMPARE(clock.Asked(), (Delays{50, 100}));

        writer->Submit(ReportWithRed(2));  // replaces the owed report, without cutting the pause
        writer->Submit(ReportWithRed(3));
        QTest::qWait(50);
        QCOMPARE(tried(), 2);
        backend.SetWriteResult(path, -2);
        clock.Advance(milliseconds(100));
        QVERIFY(WaitUntil([&] { return !writer->Now().waiting && !writer->Now().writing; }));
        QCOMPARE(first_bytes(), (QList<int>{1, 1, 3}));
        QCOMPARE(backend.Writes(path).back(), ReportWithRed(3));
        QVERIFY(!writer->Now().failing);
        QVERIFY(writer->Now().last_ok);
        QCOMPARE(clock.Asked().size(), 2);
        QTRY_VERIFY(told > 0);
        writer.reset();
    }

    void aWriteThatGoesThroughStartsThePausesAgainFromTheShortest() {
        fakes::FakeHidBackend backend;
        const std::string path = backend.Plug(0x1FC9, 0x0003, {.write_result = -1});
        QtEventLoop loop;
        FakeClock clock;
        auto writer = std::make_unique<DeviceWriter>(backend.Open(path).handle, loop, [] {}, clock);
        const auto paused = [&](qsizetype pauses) {
            return WaitUntil([&] { return clock.Waiting() && clock.Asked().size() == pauses; });
        };

        writer->Submit(ReportWithRed(1));
        QVERIFY(paused(1));
        clock.Advance(milliseconds(50));
        QVERIFY(paused(2));
        QCOMPARE(clock.Asked(), (Delays{50, 100}));

        backend.SetWriteResult(path, -2);  // the board takes reports again: the owed one lands
        clock.Advance(milliseconds(100));
        QVERIFY(WaitUntil([&] {
            const DeviceWriter::Progress now = writer->Now();
            return !now.writing && !now.waiting && now.last_ok;
        }));
        QCOMPARE(backend.WriteAttempts(path), 3);

        backend.SetWriteResult(path, -1);  // and fails once more
        writer->Submit(ReportWithRed(2));
        QVERIFY(paused(3));
        QCOMPARE(clock.Asked().back(), int(RetryPacing::kFirstDelay.count()));
        QCOMPARE(clock.Asked(), (Delays{50, 100, 50}));
        QCOMPARE(backend.WriteAttempts(path), 4);
        writer.reset();
    }

    void stoppingDuringAPauseDoesNotWaitItOut() {
        fakes::FakeHidBackend backend;
        const std::string path = backend.Plug(0x1FC9, 0x0003, {.write_result = -1});
        QtEventLoop loop;
        FakeClock clock;
        auto writer = std::make_unique<DeviceWriter>(backend.Open(path).handle, loop, [] {}, clock);
        writer->Submit(ReportWithRed(1));
        QVERIFY(WaitUntil([&] { return clock.Waiting(); }));
        writer.reset();  // joins the idle thread: the fake time never moves
        QCOMPARE(backend.OpenHandles(), 0);
        QCOMPARE(backend.WriteAttempts(path), 1);
    }

    void aWriterStartedBeforeItsHandleWritesOnceTheHandleComes_data() {
        QTest::addColumn<bool>("attach");
        QTest::newRow("handle given") << true;
        QTest::newRow("gone before its handle") << false;
    }
    void aWriterStartedBeforeItsHandleWritesOnceTheHandleComes() {
        QFETCH(bool, attach);
        fakes::FakeHidBackend backend;
        const std::string path = backend.Plug(0x1FC9, 0x0003);
        QtEventLoop loop;
        int told = 0;
        auto writer = std::make_unique<DeviceWriter>(loop, [&] { ++told; });
        writer->Submit(ReportWithRed(1));
        writer->Submit(ReportWithRed(2));
        QTest::qWait(20);
        QCOMPARE(backend.WriteAttempts(path), 0);  // nothing to write with yet
        if (attach) {
            writer->Attach(backend.Open(path).handle);
            QVERIFY(WaitUntil([&] { return !writer->Now().writing && !writer->Now().waiting; }));
            QCOMPARE(backend.Writes(path),
                     (std::vector<fakes::Report>{ReportWithRed(1), ReportWithRed(2)}));
            QTRY_VERIFY(told > 0);
        }
        writer.reset();
        QCOMPARE(backend.WriteAttempts(path), attach ? 2 : 0);
        QTRY_COMPARE(backend.OpenHandles(), 0);
    }
};

QTEST_GUILESS_MAIN(DeviceWriterTest)
#include "device_writer_test.moc"
