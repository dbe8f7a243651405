// SPDX-License-Identifier: MIT
#include "hidapi_backend.h"

#include <fcntl.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include "report_descriptor.h"

namespace board {
namespace {

namespace fs = std::filesystem;

/// hidapi keeps its last error in a process-wide string that hid_init, hid_exit,
/// hid_enumerate, hid_open_path and hid_close all rewrite.
std::mutex& HidapiGlobalState() {
    static std::mutex mutex;
    return mutex;
}

/// Largest report the kernel's HID layer buffers; a descriptor declaring more is malformed.
constexpr std::size_t kMaxReportLength = 16384;

/// sysfs directory of the HID device behind hidraw node @p path, or empty.
fs::path HidDeviceDir(const std::string& sysfs_root, const std::string& path) {
    const std::string node = fs::path(path).filename().string();
    if (node.rfind("hidraw", 0) != 0) return {};
    return fs::path(sysfs_root) / "class" / "hidraw" / node / "device";
}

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

/// Opens @p path read-write as hid_open_path does and reads its report descriptor.
/// Returns 0, or the errno (EACCES, ENOENT, ENOTTY when it is not a hidraw node, ...).
int ProbeNode(const std::string& path, std::vector<std::uint8_t>& descriptor) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ReadDescriptor(fd, descriptor);
    ::close(fd);
    return error;
}

class HidapiHandle final : public HidHandle {
public:
    HidapiHandle(hid_device* device, bool numbered_reports, std::size_t input_length)
        : device_(device), numbered_reports_(numbered_reports), input_length_(input_length) {}
    ~HidapiHandle() override {
        std::lock_guard lock(HidapiGlobalState());
        hid_close(device_);
    }
    HidapiHandle(const HidapiHandle&) = delete;
    HidapiHandle& operator=(const HidapiHandle&) = delete;

    int Write(const std::uint8_t* data, std::size_t length) override {
        return std::max(hid_write(device_, data, length), -1);
    }

    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        const std::chrono::milliseconds wait(std::clamp<std::chrono::milliseconds::rep>(
            timeout.count(), 0, std::numeric_limits<int>::max()));
        const auto deadline = std::chrono::steady_clock::now() + wait;
        return ReadReportIdFirst(
            [&](std::uint8_t* data, std::size_t length) {
                return ReadUninterrupted(data, length, deadline);
            },
            numbered_reports_, buffer, capacity);
    }

    std::size_t InputReportLength() const override { return input_length_; }

private:
    /// hid_read_timeout() until @p deadline. hidapi 0.13.1 reports a poll() or read() that a
    /// signal interrupted as a failure (-1, errno EINTR); such a read is tried again with the
    /// time that is left.
    int ReadUninterrupted(std::uint8_t* data, std::size_t length,
                          std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(
                                           deadline - std::chrono::steady_clock::now()),
                                       std::chrono::milliseconds(0));
            errno = 0;
            const int count =
                hid_read_timeout(device_, data, length, static_cast<int>(left.count()));
            if (count >= 0 || errno != EINTR) return count;
            if (left.count() == 0) return 0;  // interrupted at the deadline: nothing came
        }
    }

    hid_device* device_;
    bool numbered_reports_;
    std::size_t input_length_;
};

}  // namespace

HidapiBackend::HidapiBackend(std::string sysfs_root) : sysfs_root_(std::move(sysfs_root)) {
    std::lock_guard lock(HidapiGlobalState());
    hid_init();
}

HidapiBackend::~HidapiBackend() {
    std::lock_guard lock(HidapiGlobalState());
    hid_exit();
}

std::vector<HidDeviceInfo> HidapiBackend::Enumerate() {
    std::vector<HidDeviceInfo> devices;
    {
        std::lock_guard lock(HidapiGlobalState());
        hid_device_info* list = hid_enumerate(0, 0);
        // hidapi lists a device once per top-level usage; the board link wants it once.
        std::set<std::string> seen;
        for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
            if (entry->path == nullptr || !seen.insert(entry->path).second) continue;
            devices.push_back(HidDeviceInfo{entry->path, {}, entry->vendor_id, entry->product_id});
        }
        hid_free_enumeration(list);
    }
    for (auto& device : devices) device.instance = InstanceOf(device.path);
    return devices;
}

OpenResult HidapiBackend::Open(const std::string& path) {
    // Look at the node before hidapi does. hidapi 0.13.1's hid_open_path, refusing a node whose
    // descriptor it cannot read, frees its device and then writes the error into it (fixed in
    // 0.14.0), and a failed open leaves no errno to report. The probe also reads the
    // descriptor this handle needs. It can go once hidapi 0.14.0 is the oldest we build on,
    // with the descriptor then read through hid_get_report_descriptor.
    std::vector<std::uint8_t> descriptor;
    if (const int error = ProbeNode(path, descriptor); error != 0)
        return OpenResult{nullptr, error};

    hid_device* device = nullptr;
    {
        std::lock_guard lock(HidapiGlobalState());
        device = hid_open_path(path.c_str());
    }
    if (device == nullptr) {
        // Gone, or its permissions changed, since the probe.
        const int error = ProbeNode(path, descriptor);
        return OpenResult{nullptr, error != 0 ? error : EIO};
    }
    return OpenResult{std::make_unique<HidapiHandle>(device, UsesReportIds(descriptor),
                                                     InputReportLengthOf(descriptor)),
                      0};
}

std::string HidapiBackend::InstanceOf(const std::string& path) const {
    const fs::path link = HidDeviceDir(sysfs_root_, path);
    if (link.empty()) return {};
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    return error ? std::string{} : target.filename().string();
}

std::size_t InputReportLengthOf(const std::vector<std::uint8_t>& descriptor) {
    const std::size_t length = LargestInputReportLength(descriptor);
    return length == 0 ? HidapiBackend::kFallbackInputReportLength
                       : std::min(length, kMaxReportLength);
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
