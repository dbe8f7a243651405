// SPDX-License-Identifier: MIT
#include "endpoint/panel_address.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace endpoint {

std::string PanelKey(const std::string& node) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(node, error);
    const std::string key = error ? node : resolved.string();
    // FNV-1a, 64 bits: stable across runs and systems, unlike std::hash.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char text[32];
    std::snprintf(text, sizeof text, "panel-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

#ifndef _WIN32
namespace {

std::string PrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return dir;
}

}  // namespace

std::string SocketDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string uid = std::to_string(::geteuid());
    std::string base;
    if (runtime != nullptr && runtime[0] == '/') {
        base = runtime;
    } else {
        base = "/run/user/" + uid;
        struct stat st{};
        if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            return PrivateDirectory("/tmp/rgb-led-control-" + uid);
        }
    }
    return PrivateDirectory(base + "/rgb-led-control");
}
#endif

}  // namespace endpoint
