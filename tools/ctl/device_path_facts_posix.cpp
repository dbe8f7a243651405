// SPDX-License-Identifier: MIT
// A path's kind from stat(), and whether a character device is a hidraw node from sysfs.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>

#include "device_path_facts.h"

namespace ctl {

PathFacts SystemPathFacts(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return {missing ? PathFacts::Kind::Missing : PathFacts::Kind::Unknown, {}};
    }
    if (S_ISDIR(st.st_mode)) return {PathFacts::Kind::Directory, {}};
    if (S_ISREG(st.st_mode)) return {PathFacts::Kind::OtherFile, "a regular file"};
    if (!S_ISCHR(st.st_mode)) return {PathFacts::Kind::OtherFile, {}};
    const std::string device = "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                               std::to_string(minor(st.st_rdev)) + "/subsystem";
    std::error_code error;
    const std::filesystem::path subsystem = std::filesystem::canonical(device, error);
    if (error) return {PathFacts::Kind::Unknown, {}};
    if (subsystem.filename() == "hidraw") return {PathFacts::Kind::HidrawNode, {}};
    return {PathFacts::Kind::OtherFile, "a character device"};
}

}  // namespace ctl
