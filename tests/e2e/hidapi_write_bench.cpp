// SPDX-License-Identifier: MIT
// A plain hidapi write loop to the first 1FC9:0003 device: the rate a bare program reaches,
// to compare with the panel's writes during a slider drag.
// Usage: hidapi_write_bench [COUNT]   (default 510, a 0 -> 255 -> 0 sweep of the red byte)
#include <hidapi/hidapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 510;
    if (hid_init() != 0) return 1;
    hid_device* device = hid_open(0x1FC9, 0x0003, nullptr);
    if (device == nullptr) {
        std::fprintf(stderr, "hidapi_write_bench: no 1FC9:0003 device can be opened\n");
        return 1;
    }
    unsigned char report[10] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= count; ++i) {
        report[6] = static_cast<unsigned char>(i <= 255 ? i : 510 - i);
        if (hid_write(device, report, sizeof report) != static_cast<int>(sizeof report)) ++failed;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("hidapi_write_bench: %d writes of 10 bytes in %.1f ms: %.0f reports/s, %d failed\n",
                count, ms, count * 1000.0 / ms, failed);
    hid_close(device);
    hid_exit();
    return failed == 0 ? 0 : 1;
}
