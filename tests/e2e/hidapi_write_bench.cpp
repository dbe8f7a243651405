// SPDX-License-Identifier: MIT
// A plain hidapi write loop to the first 1FC9:0003 device: the rate a bare program reaches,
// to compare with the panel's writes during a slider drag.
// Usage: hidapi_write_bench [COUNT] [--each]
//   COUNT   writes (default 510, a 0 -> 255 -> 0 sweep of the red byte)
//   --each  print how long each write took and what it returned
// Prints "loop started at <ns>" (steady clock, comparable with other processes' on Linux).
#include <hidapi/hidapi.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

int main(int argc, char** argv) {
    int count = 510;
    bool each = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each") == 0) {
            each = true;
        } else {
            count = std::atoi(argv[i]);
        }
    }
    if (hid_init() != 0) return 1;
    hid_device* device = hid_open(0x1FC9, 0x0003, nullptr);
    if (device == nullptr) {
        std::fprintf(stderr, "hidapi_write_bench: no 1FC9:0003 device can be opened\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    unsigned char report[10] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    int failed = 0;
    const auto start = Clock::now();
    for (int i = 1; i <= count; ++i) {
        report[6] = static_cast<unsigned char>(i <= 255 ? i : 510 - i);
        const auto before = Clock::now();
        const int written = hid_write(device, report, sizeof report);
        const int err = errno;
        if (written != static_cast<int>(sizeof report)) ++failed;
        if (each) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            std::printf("write %d: %.1f ms, %s\n", i, ms,
                        written == static_cast<int>(sizeof report) ? "ok" : std::strerror(err));
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("loop started at %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch())
                        .count()));
    std::printf("hidapi_write_bench: %d writes of 10 bytes in %.1f ms: %.0f reports/s, %d failed\n",
                count, ms, count * 1000.0 / ms, failed);
    hid_close(device);
    hid_exit();
    return failed == 0 ? 0 : 1;
}
