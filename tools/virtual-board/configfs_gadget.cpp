// SPDX-License-Identifier: MIT
#include "configfs_gadget.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace virtual_board::configfs {

namespace {

constexpr long kConfigfsMagic = 0x62656570;

bool IsDir(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Names in @p dir other than . and .., sorted.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteBytes(const std::string& path, const void* data, std::size_t size, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(size)) {
        error = "cannot write " + path + ": " + (n < 0 ? std::strerror(err) : "short write");
        errno = n < 0 ? err : EIO;
        return false;
    }
    return true;
}

}  // namespace

std::string MissingSupport() {
    if (!IsDir(kConfigfsRoot)) {
        return "configfs is not loaded (no " + std::string(kConfigfsRoot) +
               "): load it with 'sudo modprobe configfs'.";
    }
    struct statfs fs{};
    if (::statfs(kConfigfsRoot, &fs) != 0 || fs.f_type != kConfigfsMagic) {
        return "configfs is not mounted on " + std::string(kConfigfsRoot) +
               ": mount it with 'sudo mount -t configfs none " + kConfigfsRoot + "'.";
    }
    if (!IsDir(kGadgetRoot)) {
        return "the USB gadget framework is not loaded (no " + std::string(kGadgetRoot) +
               "): load it with 'sudo modprobe libcomposite'.";
    }
    if (Controllers().empty()) {
        return "there is no USB device controller (" + std::string(kUdcClass) +
               " is empty): load the virtual one with 'sudo modprobe dummy_hcd'.";
    }
    return {};
}

std::vector<std::string> Controllers() {
    return Entries(kUdcClass);
}

bool WriteAttribute(const std::string& path, const std::string& value, std::string& error) {
    return WriteBytes(path, value.data(), value.size(), error);
}

bool WriteAttribute(const std::string& path, const std::vector<std::uint8_t>& value,
                    std::string& error) {
    return WriteBytes(path, value.data(), value.size(), error);
}

std::string ReadAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

void RemoveGadget(const std::string& dir) {
    if (!IsDir(dir)) return;
    std::string ignored;
    if (!ReadAttribute(dir + "/UDC").empty()) WriteAttribute(dir + "/UDC", "\n", ignored);
    // configfs removes attribute files with their folder; links and folders go one by one,
    // the deepest first.
    for (const std::string& config : Entries(dir + "/configs")) {
        const std::string config_dir = dir + "/configs/" + config;
        for (const std::string& entry : Entries(config_dir)) {
            struct stat st{};
            const std::string path = config_dir + "/" + entry;
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(path.c_str());
        }
        for (const std::string& lang : Entries(config_dir + "/strings")) {
            ::rmdir((config_dir + "/strings/" + lang).c_str());
        }
        ::rmdir(config_dir.c_str());
    }
    for (const std::string& function : Entries(dir + "/functions")) {
        ::rmdir((dir + "/functions/" + function).c_str());
    }
    for (const std::string& lang : Entries(dir + "/strings")) {
        ::rmdir((dir + "/strings/" + lang).c_str());
    }
    ::rmdir(dir.c_str());
}

void RemoveStaleGadgets() {
    const std::string prefix = kGadgetPrefix;
    for (const std::string& name : Entries(kGadgetRoot)) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            RemoveGadget(std::string(kGadgetRoot) + "/" + name);
    }
}

}  // namespace virtual_board::configfs
