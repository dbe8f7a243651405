// SPDX-License-Identifier: MIT
// The drive mark on Linux: a shared flock() on a file per board, taken after a non-blocking
// try for an exclusive one (which fails while anyone else holds the file locked).
#include "board/drive_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace board {
namespace {

/// A directory only this user can write to, made if missing; empty if there is none.
std::string PrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0022) != 0) {
        return {};
    }
    return dir;
}

std::string MarkDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime != nullptr && runtime[0] == '/') {
        base = runtime;
    } else {
        base = "/run/user/" + std::to_string(::geteuid());
        struct stat st{};
        if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return PrivateDirectory("/tmp/rgb-led-control-" + std::to_string(::geteuid()));
        }
    }
    return PrivateDirectory(base + "/rgb-led-control");
}

/// The file name for the board at @p path: the path with every byte that is not a letter or
/// digit written as %XX, so that two paths never share a file.
std::string FileNameFor(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    const std::string key = error ? path : resolved.string();
    std::string name;
    for (const unsigned char c : key) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + ".lock";
}

/// flock(@p operation | LOCK_NB), tried again for a moment while another program passes
/// through its exclusive try.
bool Lock(int fd, int operation) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

DriveMark::DriveMark(const std::string& path) {
    const std::string dir = MarkDirectory();
    if (dir.empty()) return;
    const std::string file = dir + '/' + FileNameFor(path);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // Alone with the file only if nobody holds it locked; then shared, as everyone holds it.
    driven_by_others_ = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!Lock(fd, LOCK_SH)) {
        ::close(fd);
        return;
    }
    handle_ = fd;
}

DriveMark::~DriveMark() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

}  // namespace board
