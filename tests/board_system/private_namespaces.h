// SPDX-License-Identifier: MIT
// Namespaces of a test's own: a network whose events reach no other program, a /sys of its own.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace private_namespaces_detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace private_namespaces_detail

/// Moves this process into new namespaces of the kinds in @p kinds (CLONE_NEWNET, CLONE_NEWNS).
/// Root needs nothing more. Anyone else gets a user namespace too, in which they are root; that
/// needs a process with a single thread and user namespaces allowed. Returns why it could not,
/// or empty once done.
inline std::string EnterPrivateNamespaces(int kinds) {
    using private_namespaces_detail::WriteProcFile;
    if (geteuid() == 0) {
        if (unshare(kinds) == 0) return {};
        return std::string("unshare() refused: ") + std::strerror(errno);
    }
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | kinds) != 0) {
        return std::string(
                   "not root, and unshare(CLONE_NEWUSER) refused (user namespaces "
                   "disabled?): ") +
               std::strerror(errno);
    }
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
        return "cannot map this user to root in its user namespace";
    }
    return {};
}
