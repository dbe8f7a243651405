// SPDX-License-Identifier: MIT
// The Windows HID backend and device watcher against a real kernel's HID device, under Wine
// in the real-kernel guest: a virtual board the test drives through its commands FIFO and
// whose log says what it received. Writes (padded to the output report length), reads that
// outlast timeouts, an unplug during a read, a replug. Run by tests/e2e/windows_backend_guest.sh.
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "board/control_report.h"
#include "board/windows/device_notification_watcher.h"
#include "board/windows/windows_hid_backend.h"
#include "check.h"
#include "run_until.h"

namespace {

using namespace std::chrono_literals;

/// Arguments: the board's commands FIFO, then its output.
const std::string& CommandsPath() {
    return check::Arguments().at(0);
}
const std::string& LogPath() {
    return check::Arguments().at(1);
}

/// Tells the virtual board to do @p command.
void Board(const std::string& command) {
    std::ofstream fifo(CommandsPath());
    fifo << command << '\n';
}

/// Whether the board's log has the line @p line, waiting up to @p limit.
bool BoardLogged(const std::string& line, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream log(LogPath());
        for (std::string logged; std::getline(log, logged);) {
            if (logged == line) return true;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

/// The path of the 1FC9:0003 board, once it is listed; empty if it is not within @p limit.
std::string FindBoard(board::HidBackend& backend, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        for (const auto& info : backend.Enumerate()) {
            if (info.vendor_id == 0x1FC9 && info.product_id == 0x0003) return info.path;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::vector<std::uint8_t> ReadReport(board::HidHandle& handle, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> report(64);
    const int count = handle.Read(report.data(), report.size(), timeout);
    report.resize(static_cast<std::size_t>(std::max(count, 0)));
    return report;
}

bool Pressed(const std::vector<std::uint8_t>& report) {
    return report.size() > 1 && board::DecodeSwitchReport(report.data() + 1, report.size() - 1) ==
                                    board::SwitchState::Pressed;
}

TEST_CASE(writes_reach_the_board_padded_and_reads_outlast_timeouts) {
    board::WindowsHidBackend backend;
    const std::string path = FindBoard(backend);
    CHECK(!path.empty());
    CHECK(path.rfind("\\\\?\\", 0) == 0);  // a device interface path
    board::OpenResult opened = backend.Open(path);
    CHECK(opened.handle != nullptr);
    board::HidHandle& handle = *opened.handle;
    CHECK_EQ(handle.InputReportLength(), std::size_t{9});  // the ID and the board's 8 bytes

    const std::uint8_t full[] = {0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0xff};
    CHECK_EQ(handle.Write(full, sizeof full), 10);
    CHECK(BoardLogged("report 00 00 ff 00 00 00 ff 00 00 ff"));
    // Shorter than the board's output report: Windows takes only whole reports.
    const std::uint8_t short_report[] = {0, 1, 2};
    CHECK_EQ(handle.Write(short_report, sizeof short_report), 3);
    CHECK(BoardLogged("report 00 01 02 00 00 00 00 00 00 00"));

    // Nothing pending: a read times out, and its ReadFile stays pending for the next one.
    CHECK(ReadReport(handle, 50ms).empty());
    CHECK(ReadReport(handle, 0ms).empty());
    Board("press");
    const auto pressed = ReadReport(handle, 20s);
    CHECK_EQ(pressed.size(), std::size_t{9});
    CHECK_EQ(pressed[0], std::uint8_t{0});
    CHECK(Pressed(pressed));
    Board("release");
    CHECK(BoardLogged("released"));
    // The report came while no Read() was waiting.
    std::this_thread::sleep_for(200ms);
    const auto released = ReadReport(handle, 20s);
    CHECK_EQ(released.size(), std::size_t{9});
    CHECK(!Pressed(released));
}

TEST_CASE(cancel_read_ends_a_read_waiting_without_limit_and_every_later_one) {
    board::WindowsHidBackend backend;
    const std::string path = FindBoard(backend);
    CHECK(!path.empty());
    board::OpenResult opened = backend.Open(path);
    CHECK(opened.handle != nullptr);
    board::HidHandle& handle = *opened.handle;

    std::promise<int> outcome;
    std::future<int> result = outcome.get_future();
    std::thread reader([&] {
        std::uint8_t report[16];
        outcome.set_value(handle.Read(report, sizeof report, board::kWaitForever));
    });
    // Nothing comes: the read waits inside Windows until it is cancelled.
    CHECK(result.wait_for(300ms) == std::future_status::timeout);
    const auto cancelled_at = std::chrono::steady_clock::now();
    handle.CancelRead();
    const bool ended = result.wait_for(10s) == std::future_status::ready;
    if (!ended) Board("press");  // let the thread go before the check ends the case
    reader.join();
    CHECK(ended);
    CHECK_EQ(result.get(), 0);
    std::printf("  cancelled read ended %lld ms after CancelRead()\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - cancelled_at)
                                           .count()));
    // Later reads do not wait, not even for a report on its way.
    Board("press");
    const auto before = std::chrono::steady_clock::now();
    CHECK(ReadReport(handle, board::kWaitForever).empty());
    CHECK(std::chrono::steady_clock::now() - before < 2s);
    Board("release");
}

TEST_CASE(an_unplug_fails_the_waiting_read_and_a_replug_is_noticed) {
    board::WindowsHidBackend backend;
    board::PollEventLoop loop;
    board::DeviceNotificationWatcher watcher;
    int changes = 0;
    CHECK(watcher.Start(loop, [&] { ++changes; }));

    const std::string path = FindBoard(backend);
    CHECK(!path.empty());
    board::OpenResult opened = backend.Open(path);
    CHECK(opened.handle != nullptr);
    board::HidHandle& handle = *opened.handle;

    std::promise<std::pair<int, int>> outcome;  // Read()'s result and errno
    std::future<std::pair<int, int>> result = outcome.get_future();
    std::thread reader([&] {
        std::uint8_t report[8];
        errno = 0;
        const int count = handle.Read(report, sizeof report, 60s);
        outcome.set_value({count, errno});
    });
    std::this_thread::sleep_for(300ms);  // the read is waiting inside Windows now
    const auto unplugged_at = std::chrono::steady_clock::now();
    Board("unplug");
    const bool ended = result.wait_for(30s) == std::future_status::ready;
    CHECK(ended);
    reader.join();
    const auto [count, cause] = result.get();
    std::printf("  read ended %lld ms after the unplug: %d, errno %d\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - unplugged_at)
                                           .count()),
                count, cause);
    CHECK_EQ(count, -1);
    CHECK_EQ(cause, ENODEV);
    CHECK(check::RunUntil(loop, [&] { return changes >= 1; }, 20s));
    CHECK(check::RunUntil(
        loop,
        [&] {
            for (const auto& info : backend.Enumerate()) {
                if (info.path == path) return false;
            }
            return true;
        },
        20s));

    const int before = changes;
    const auto plugged_at = std::chrono::steady_clock::now();
    Board("plug");
    CHECK(check::RunUntil(loop, [&] { return changes > before; }, 30s));
    std::printf("  arrival noticed %lld ms after the plug\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - plugged_at)
                                           .count()));
    const std::string again = FindBoard(backend);
    CHECK(!again.empty());
    board::OpenResult reopened = backend.Open(again);
    CHECK(reopened.handle != nullptr);
    const std::uint8_t report[] = {0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    CHECK_EQ(reopened.handle->Write(report, sizeof report), 10);
    CHECK(BoardLogged("report 00 09 08 07 06 05 04 03 02 01"));
    watcher.Stop();
    const int after_stop = changes;
    Board("unplug");
    CHECK(BoardLogged("unplugged"));
    // Nothing more after Stop(): give a notification time to come if it would.
    check::RunUntil(loop, [] { return false; }, 1500ms);
    CHECK_EQ(changes, after_stop);
}

}  // namespace
