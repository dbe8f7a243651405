// SPDX-License-Identifier: MIT
// The reference for plug -> first report: a bare program that watches /dev with inotify,
// opens the first 1FC9:0003 hidraw node that appears and writes the default report to it.
// Prints "ready" once it watches, and after the write when it saw the node appear and when it
// could first open it (CLOCK_MONOTONIC ns: "seen_ns=", "opened_ns="; with udevd the gap is
// udevd's hand-over); exits 0 after the write, 1 on failure.
// With --watch-only it writes nothing and opens nothing: it tells when the node became
// openable for it (access(2)), so that another program's plug can be timed against that.
#include <fcntl.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool IsBoard(const std::string& name) {
    const int fd = ::open(("/sys/class/hidraw/" + name + "/device/uevent").c_str(), O_RDONLY);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    return std::strstr(text, "HID_ID=0003:00001FC9:00000003") != nullptr;
}

long long MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const bool watch_only = argc > 1 && std::strcmp(argv[1], "--watch-only") == 0;
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, "/dev", IN_CREATE | IN_ATTRIB) < 0) return 1;
    std::puts("ready");
    std::fflush(stdout);
    alignas(inotify_event) char buffer[8192];
    long long seen_ns = -1;
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return 1;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.rfind("hidraw", 0) != 0 || !IsBoard(name)) continue;
            if (seen_ns < 0) seen_ns = MonotonicNs();
            if (watch_only) {
                if (::access(("/dev/" + name).c_str(), R_OK | W_OK) != 0) continue;
                std::printf("seen_ns=%lld\nopened_ns=%lld\n", seen_ns, MonotonicNs());
                return 0;
            }
            const int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) continue;  // not ours yet: wait for its permissions to change
            const long long opened_ns = MonotonicNs();
            const unsigned char report[10] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
            const bool ok = ::write(fd, report, sizeof report) == sizeof report;
            ::close(fd);
            std::printf("seen_ns=%lld\nopened_ns=%lld\n", seen_ns, opened_ns);
            return ok ? 0 : 1;
        }
    }
}
