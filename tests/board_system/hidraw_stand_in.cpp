// SPDX-License-Identifier: MIT
// The fortified open() of <fcntl.h> would be an inline function that clashes with ours.
#undef _FORTIFY_SOURCE
#include "hidraw_stand_in.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {

/// One open handle: the end given to the opener, known by its inode, and the end we keep.
struct Opener {
    dev_t device = 0;
    ino_t inode = 0;
    int ours = -1;
};

struct Node {
    HidrawStandIn::Bytes descriptor;
    bool plugged = true;
    std::vector<Opener> openers;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Node> nodes;
};

Registry& Nodes() {
    static Registry registry;
    return registry;
}

/// Whether the opener has closed the handle whose other end is @p ours, and nothing it wrote
/// is left to read.
bool HungUp(int ours) {
    pollfd entry{ours, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0 || (entry.revents & POLLHUP) == 0) return false;
    std::uint8_t byte = 0;
    return ::recv(ours, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

/// Opens a handle on @p node; the caller holds the registry's lock.
int OpenHandle(Node& node, int flags) {
    if (!node.plugged) {
        errno = ENOENT;
        return -1;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0), 0, ends) !=
        0) {
        return -1;
    }
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    struct stat status{};
    ::fstat(ends[0], &status);
    node.openers.push_back(Opener{status.st_dev, status.st_ino, ends[1]});
    return ends[0];
}

/// The node whose handle @p fd is, or null; the caller holds the registry's lock.
Node* NodeOf(int fd) {
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return nullptr;
    for (auto& [path, node] : Nodes().nodes) {
        for (const Opener& opener : node.openers) {
            if (opener.device == status.st_dev && opener.inode == status.st_ino) return &node;
        }
    }
    return nullptr;
}

using OpenFunction = int (*)(const char*, int, ...);
using IoctlFunction = int (*)(int, unsigned long, ...);

OpenFunction RealOpen() {
    static const auto function = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, "open"));
    return function;
}

IoctlFunction RealIoctl() {
    static const auto function = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
    return function;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    {
        Registry& registry = Nodes();
        std::lock_guard lock(registry.mutex);
        if (const auto found = registry.nodes.find(path); found != registry.nodes.end()) {
            return OpenHandle(found->second, flags);
        }
    }
    return RealOpen()(path, flags, mode);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (_IOC_TYPE(request) == 'H') {
        Registry& registry = Nodes();
        std::lock_guard lock(registry.mutex);
        if (const Node* node = NodeOf(fd)) {
            const auto& descriptor = node->descriptor;
            if (request == HIDIOCGRDESCSIZE) {
                *static_cast<int*>(argument) = static_cast<int>(descriptor.size());
                return 0;
            }
            if (request == HIDIOCGRDESC) {
                auto* out = static_cast<hidraw_report_descriptor*>(argument);
                if (out->size > HID_MAX_DESCRIPTOR_SIZE) {
                    errno = EINVAL;
                    return -1;
                }
                std::copy_n(descriptor.begin(), std::min<std::size_t>(out->size, descriptor.size()),
                            out->value);
                return 0;
            }
            errno = EINVAL;
            return -1;
        }
    }
    return RealIoctl()(fd, request, argument);
}

HidrawStandIn::HidrawStandIn(std::string path, Bytes descriptor) : path_(std::move(path)) {
    Registry& registry = Nodes();
    std::lock_guard lock(registry.mutex);
    registry.nodes[path_] = Node{std::move(descriptor), true, {}};
}

HidrawStandIn::~HidrawStandIn() {
    Registry& registry = Nodes();
    std::lock_guard lock(registry.mutex);
    for (const Opener& opener : registry.nodes[path_].openers) ::close(opener.ours);
    registry.nodes.erase(path_);
}

void HidrawStandIn::SendInput(const Bytes& report) {
    Registry& registry = Nodes();
    std::lock_guard lock(registry.mutex);
    for (const Opener& opener : registry.nodes[path_].openers) {
        ::send(opener.ours, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

std::optional<HidrawStandIn::Bytes> HidrawStandIn::NextOutput(std::chrono::milliseconds timeout) {
    std::vector<pollfd> ends;
    {
        Registry& registry = Nodes();
        std::lock_guard lock(registry.mutex);
        for (const Opener& opener : registry.nodes[path_].openers) {
            if (!HungUp(opener.ours)) ends.push_back(pollfd{opener.ours, POLLIN, 0});
        }
    }
    if (ends.empty() || ::poll(ends.data(), ends.size(), static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    for (const pollfd& end : ends) {
        if ((end.revents & POLLIN) == 0) continue;
        Bytes report(HID_MAX_DESCRIPTOR_SIZE);
        const ssize_t count = ::recv(end.fd, report.data(), report.size(), MSG_DONTWAIT);
        if (count <= 0) continue;  // a handle closed
        report.resize(static_cast<std::size_t>(count));
        return report;
    }
    return std::nullopt;
}

int HidrawStandIn::OpenHandles() {
    Registry& registry = Nodes();
    std::lock_guard lock(registry.mutex);
    auto& openers = registry.nodes[path_].openers;
    std::erase_if(openers, [](const Opener& opener) {
        if (!HungUp(opener.ours)) return false;
        ::close(opener.ours);
        return true;
    });
    return static_cast<int>(openers.size());
}

void HidrawStandIn::Unplug() {
    Registry& registry = Nodes();
    std::lock_guard lock(registry.mutex);
    Node& node = registry.nodes[path_];
    node.plugged = false;
    for (const Opener& opener : node.openers) ::close(opener.ours);
    node.openers.clear();
}
