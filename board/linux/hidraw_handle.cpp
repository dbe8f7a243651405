// SPDX-License-Identifier: MIT
#include "hidraw_handle.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

#include "report_descriptor.h"

namespace board {
namespace {

/// Largest report the kernel's HID layer buffers; a descriptor declaring more is malformed.
constexpr std::size_t kMaxReportLength = 16384;

/// Reads the report descriptor through the hidraw driver. Returns 0, or the errno: ENOTTY
/// when @p fd is not a hidraw node.
int ReadDescriptor(int fd, std::vector<std::uint8_t>& bytes) {
    int size = 0;
    hidraw_report_descriptor descriptor{};
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0) return errno;
    descriptor.size = static_cast<std::uint32_t>(
        std::clamp<int>(size, 0, static_cast<int>(sizeof(descriptor.value))));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) != 0) return errno;
    bytes.assign(descriptor.value, descriptor.value + descriptor.size);
    return 0;
}

/// poll()'s timeout for what is left of @p timeout at @p deadline.
int PollTimeout(std::chrono::milliseconds timeout, std::chrono::steady_clock::time_point deadline) {
    if (timeout == kWaitForever) return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        left.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace

/// What this process's handles of one node share: how many of them are inside a write, and
/// the descriptors closed meanwhile, which the last write to return closes.
class HidrawHandle::Node {
public:
    /// The node of @p path, shared with the other handles open on it.
    static std::shared_ptr<Node> Of(const std::string& path) {
        static std::mutex mutex;
        static std::map<std::string, std::weak_ptr<Node>> nodes;
        std::lock_guard lock(mutex);
        std::erase_if(nodes, [](const auto& entry) { return entry.second.expired(); });
        std::shared_ptr<Node> node = nodes[path].lock();
        if (!node) {
            node = std::make_shared<Node>();
            nodes[path] = node;
        }
        return node;
    }

    void WriteBegins() {
        std::lock_guard lock(mutex_);
        ++writing_;
    }
    void WriteEnds() {
        std::vector<int> closing;
        {
            std::lock_guard lock(mutex_);
            if (--writing_ == 0) closing.swap(left_);
        }
        for (const int fd : closing) ::close(fd);
    }
    /// Closes @p fd now, or leaves it to the write in progress.
    void Close(int fd) {
        {
            std::lock_guard lock(mutex_);
            if (writing_ > 0) {
                left_.push_back(fd);
                return;
            }
        }
        ::close(fd);
    }

private:
    std::mutex mutex_;
    int writing_ = 0;
    std::vector<int> left_;
};

OpenResult HidrawHandle::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {nullptr, errno};
    std::vector<std::uint8_t> descriptor;
    if (const int error = ReadDescriptor(fd, descriptor); error != 0) {
        ::close(fd);
        return {nullptr, error};
    }
    const int cancel_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancel_fd < 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error};
    }
    return {std::unique_ptr<HidHandle>(new HidrawHandle(Node::Of(path), fd, cancel_fd,
                                                        UsesReportIds(descriptor),
                                                        InputReportLengthOf(descriptor))),
            0};
}

HidrawHandle::~HidrawHandle() {
    node_->Close(fd_);
    ::close(cancel_fd_);
}

int HidrawHandle::Write(const std::uint8_t* data, std::size_t length) {
    node_->WriteBegins();
    ssize_t n = 0;
    do {
        n = ::write(fd_, data, length);
    } while (n < 0 && errno == EINTR);
    const int cause = errno;
    node_->WriteEnds();
    errno = cause;
    if (n < 0) return -1;
    return static_cast<int>(std::min<ssize_t>(n, std::numeric_limits<int>::max()));
}

int HidrawHandle::WaitReadable(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          (timeout == kWaitForever ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, PollTimeout(timeout, deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal handler of the program's ran
            return -1;
        }
        if (ready == 0 || (fds[1].revents & POLLIN) != 0) return 0;
        // Reports the kernel still holds are read before a hang-up is believed.
        if ((fds[0].revents & POLLIN) != 0) return 1;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
    }
}

int HidrawHandle::Read(std::uint8_t* buffer, std::size_t capacity,
                       std::chrono::milliseconds timeout) {
    if (const int readable = WaitReadable(timeout); readable <= 0) return readable;
    return ReadReportIdFirst(
        [this](std::uint8_t* data, std::size_t length) {
            for (;;) {
                const ssize_t n = ::read(fd_, data, length);
                // hidraw has no empty reports: a read that ends at once with none is the end.
                if (n > 0) return static_cast<int>(n);
                if (n == 0 || errno != EINTR) return -1;
            }
        },
        numbered_reports_, buffer, capacity);
}

int HidrawHandle::GetInputReport(std::uint8_t* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    // The ioctl's size field has 14 bits.
    const std::size_t length = std::min<std::size_t>(capacity, (1U << _IOC_SIZEBITS) - 1);
    int n = 0;
    do {
        n = ::ioctl(fd_, HIDIOCGINPUT(length), buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    return std::min(n, static_cast<int>(length));
}

void HidrawHandle::CancelRead() {
    const std::uint64_t one = 1;
    // Cannot fail short of the counter's overflow, which a handle never reaches.
    [[maybe_unused]] const ssize_t n = ::write(cancel_fd_, &one, sizeof one);
}

std::size_t InputReportLengthOf(const std::vector<std::uint8_t>& descriptor) {
    const std::size_t length = LargestInputReportLength(descriptor);
    return length == 0 ? kFallbackInputReportLength : std::min(length, kMaxReportLength);
}

int ReadReportIdFirst(const std::function<int(std::uint8_t*, std::size_t)>& read,
                      bool numbered_reports, std::uint8_t* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    if (numbered_reports) return std::max(read(buffer, capacity), -1);

    // hidraw leaves out the ID of an unnumbered report; put a 0 in its place.
    std::uint8_t discard = 0;
    const bool room_for_data = capacity > 1;
    const int count = room_for_data ? read(buffer + 1, capacity - 1) : read(&discard, 1);
    if (count <= 0) return std::max(count, -1);
    buffer[0] = 0;
    return static_cast<int>(std::min(static_cast<std::size_t>(count) + 1, capacity));
}

}  // namespace board
