// SPDX-License-Identifier: MIT
// The file-system side of a USB HID gadget in configfs: whether the kernel can make one, and
// building, binding and removing the gadget's folder tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace virtual_board::configfs {

inline constexpr const char* kConfigfsRoot = "/sys/kernel/config";
inline constexpr const char* kGadgetRoot = "/sys/kernel/config/usb_gadget";
inline constexpr const char* kUdcClass = "/sys/class/udc";
/// Our gadgets are called kGadgetPrefix + the process ID, so that stale ones can be found.
inline constexpr const char* kGadgetPrefix = "rgb-led-virtual-board.";
/// The one HID function and the one configuration of our gadgets.
inline constexpr const char* kFunction = "functions/hid.usb0";
inline constexpr const char* kConfig = "configs/c.1";

/// Empty when configfs is mounted, libcomposite loaded and a USB device controller present;
/// otherwise what is missing and the command that provides it.
std::string MissingSupport();

/// The USB device controllers, sorted by name.
std::vector<std::string> Controllers();

/// Writes @p value to the attribute file @p path in one write. False with @p error set.
bool WriteAttribute(const std::string& path, const std::string& value, std::string& error);
bool WriteAttribute(const std::string& path, const std::vector<std::uint8_t>& value,
                    std::string& error);
/// The attribute's text without its trailing newline; empty when it cannot be read.
std::string ReadAttribute(const std::string& path);

/// Unbinds and removes the gadget folder @p dir, whatever part of it has been built.
void RemoveGadget(const std::string& dir);
/// Removes our gadgets whose process has ended (left behind by a process that was killed).
void RemoveStaleGadgets();

}  // namespace virtual_board::configfs
