// SPDX-License-Identifier: MIT
#include "hidapi_backend.h"

#include <hidapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "access_facts.h"
#include "no_permission_advice.h"

namespace board {
namespace {

namespace fs = std::filesystem;

/// hidapi keeps its last error in a process-wide string that hid_init, hid_exit and
/// hid_enumerate all rewrite.
std::mutex& HidapiGlobalState() {
    static std::mutex mutex;
    return mutex;
}

/// sysfs directory of the HID device behind hidraw node @p path, or empty.
fs::path HidDeviceDir(const std::string& sysfs_root, const std::string& path) {
    const std::string node = fs::path(path).filename().string();
    if (node.rfind("hidraw", 0) != 0) return {};
    return fs::path(sysfs_root) / "class" / "hidraw" / node / "device";
}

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

std::optional<HidDeviceInfo> HidapiBackend::Describe(const std::string& path) {
    const fs::path dir = HidDeviceDir(sysfs_root_, path);
    if (dir.empty()) return std::nullopt;
    std::ifstream uevent(dir / "uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        // HID_ID=<bus>:<vendor>:<product>, in hex, as hidapi reads it when it lists devices.
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
            return HidDeviceInfo{path, InstanceOf(path), static_cast<std::uint16_t>(vendor),
                                 static_cast<std::uint16_t>(product)};
        }
    }
    return std::nullopt;
}

OpenResult HidapiBackend::Open(const std::string& path) {
    // hidapi's own handles would close under its process-wide lock (hid_close rewrites its
    // error state), and keep their descriptor to themselves, where the reader must wait on it.
    return HidrawHandle::Open(path);
}

AccessAdvice HidapiBackend::NoPermissionAdvice(const std::string& path) const {
    return DiagnoseNoPermission(SystemAccessFacts(path), path);
}

std::string HidapiBackend::InstanceOf(const std::string& path) const {
    const fs::path link = HidDeviceDir(sysfs_root_, path);
    if (link.empty()) return {};
    // The link's own target names the HID device ("../../../0003:1FC9:0003.0002"): one
    // readlink, where resolving the whole path takes one for each of its parts.
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string{} : target.filename().string();
}

}  // namespace board
