// SPDX-License-Identifier: MIT
#include "device_strings.h"

#include <filesystem>
#include <fstream>

namespace board {
namespace {

namespace fs = std::filesystem;

/// The first line of a sysfs attribute, or empty.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The value of KEY=value in a uevent file, or empty.
std::string UeventValue(const fs::path& uevent, const std::string& key) {
    std::ifstream in(uevent);
    for (std::string line; std::getline(in, line);) {
        // Matching at position 0 takes the key only at the start of a line. For HID_UNIQ=AB the
        // prefix is 9 characters, leaving "AB".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

/// The USB device (the directory with idVendor) above the HID device @p hid_dir, or empty.
fs::path UsbDeviceAbove(const fs::path& hid_dir, const fs::path& devices_root) {
    std::error_code error;
    // The climb starts one level up: from .../1-2/1-2:1.0/0003:1FC9:0003.0002 it tests the
    // interface 1-2:1.0, which has no idVendor, then returns the USB device 1-2.
    for (fs::path dir = hid_dir.parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        // The length test also ends the climb for a path that lies outside devices_root, since
        // ancestors only get shorter.
        if (dir == devices_root || dir.native().size() < devices_root.native().size()) break;
        if (fs::exists(dir / "idVendor", error) && fs::exists(dir / "idProduct", error)) {
            return dir;
        }
    }
    return {};
}

}  // namespace

HidDeviceStrings ReadHidDeviceStrings(const std::string& path, const std::string& sysfs_root) {
    HidDeviceStrings strings;
    const std::string node = fs::path(path).filename().string();
    if (node.rfind("hidraw", 0) != 0) return strings;
    std::error_code error;
    // The link has to be resolved before the climb: the parents of the unresolved path lead
    // through class/hidraw, not through the USB device.
    const fs::path hid_dir =
        fs::canonical(fs::path(sysfs_root) / "class" / "hidraw" / node / "device", error);
    if (error) return strings;

    const fs::path uevent = hid_dir / "uevent";
    strings.serial = UeventValue(uevent, "HID_UNIQ");
    // Resolved like hid_dir, so that the climb can recognise this directory by plain path
    // comparison even if sysfs_root contains links.
    const fs::path devices_root = fs::weakly_canonical(fs::path(sysfs_root) / "devices", error);
    const fs::path usb = UsbDeviceAbove(hid_dir, devices_root);
    if (usb.empty()) {
        strings.product = UeventValue(uevent, "HID_NAME");
        return strings;
    }
    strings.manufacturer = Attribute(usb / "manufacturer");
    strings.product = Attribute(usb / "product");
    if (strings.serial.empty()) strings.serial = Attribute(usb / "serial");
    return strings;
}

}  // namespace board
