// SPDX-License-Identifier: MIT
#include "usb_gadget_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "configfs_gadget.h"
#include "report_descriptor.h"

namespace virtual_board {

namespace {

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

/// Builds the gadget's tree in @p dir; false with @p error on the first step that fails.
bool BuildGadget(const std::string& dir, const DeviceIdentity& id, std::string& error) {
    auto make_dir = [&](const std::string& path) {
        if (::mkdir(path.c_str(), 0755) == 0) return true;
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    };
    auto write = [&](const std::string& name, const std::string& value) {
        return configfs::WriteAttribute(dir + "/" + name, value, error);
    };
    const std::string function = dir + "/" + configfs::kFunction;
    const std::string config = dir + "/" + configfs::kConfig;
    if (!make_dir(dir)) {
        if (errno == EACCES || errno == EPERM) {
            error += ".\nMaking a USB gadget needs root.";
        }
        return false;
    }
    if (!(write("idVendor", Hex4(id.vendor_id)) && write("idProduct", Hex4(id.product_id)) &&
          write("bcdDevice", "0x0100") && write("bcdUSB", "0x0200") &&
          make_dir(dir + "/strings/0x409") &&
          write("strings/0x409/manufacturer", id.manufacturer) &&
          write("strings/0x409/product", id.name) &&
          write("strings/0x409/serialnumber", id.serial))) {
        return false;
    }
    if (::mkdir(function.c_str(), 0755) != 0) {
        const int err = errno;
        error = "cannot create the HID function " + function + ": " + std::strerror(err);
        if (err == ENOENT) {
            error +=
                ".\nThe usb_f_hid kernel module is not loaded: load it with "
                "'sudo modprobe usb_f_hid'.";
        } else if (err == ENODEV) {
            error += ".\nEvery HID gadget function is in use: usb_f_hid makes only a few at once.";
        }
        return false;
    }
    // The endpoints carry the longer of the two reports; the output report has no report ID.
    const std::size_t packet = std::max(kOutputDataLength, id.input_length);
    if (!(write(std::string(configfs::kFunction) + "/protocol", "0") &&
          write(std::string(configfs::kFunction) + "/subclass", "0") &&
          write(std::string(configfs::kFunction) + "/report_length", std::to_string(packet)) &&
          configfs::WriteAttribute(function + "/report_desc",
                                   BuildReportDescriptor(id.input_length), error) &&
          make_dir(config) && write(std::string(configfs::kConfig) + "/MaxPower", "100") &&
          make_dir(config + "/strings/0x409") &&
          write(std::string(configfs::kConfig) + "/strings/0x409/configuration", id.name))) {
        return false;
    }
    if (::symlink(function.c_str(), (config + "/hid.usb0").c_str()) != 0) {
        error = "cannot link the HID function into " + config + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

/// /dev/<name> of the character device "major:minor", from its uevent.
std::string DeviceNode(const std::string& char_dev) {
    const std::string uevent = configfs::ReadAttribute("/sys/dev/char/" + char_dev + "/uevent");
    const std::string key = "DEVNAME=";
    const std::size_t at = uevent.find(key);
    if (at == std::string::npos) return {};
    const std::size_t end = uevent.find('\n', at);
    return "/dev/" +
           uevent.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
}

}  // namespace

std::unique_ptr<UsbGadgetDevice> UsbGadgetDevice::Create(const DeviceIdentity& identity,
                                                         const std::string& udc,
                                                         std::string& error) {
    error = configfs::MissingSupport();
    if (!error.empty()) return nullptr;
    configfs::RemoveStaleGadgets();
    const std::string dir = std::string(configfs::kGadgetRoot) + "/" + configfs::kGadgetPrefix +
                            std::to_string(::getpid());
    if (!BuildGadget(dir, identity, error)) {
        configfs::RemoveGadget(dir);
        return nullptr;
    }
    const std::string char_dev = configfs::ReadAttribute(dir + "/" + configfs::kFunction + "/dev");
    if (char_dev.empty()) {
        configfs::RemoveGadget(dir);
        error = "the HID function in " + dir + " has no device number";
        return nullptr;
    }
    return std::unique_ptr<UsbGadgetDevice>(new UsbGadgetDevice(identity, dir, udc, char_dev));
}

UsbGadgetDevice::UsbGadgetDevice(DeviceIdentity identity, std::string dir, std::string udc,
                                 std::string char_dev)
    : identity_(std::move(identity)),
      dir_(std::move(dir)),
      wanted_udc_(std::move(udc)),
      char_dev_(std::move(char_dev)) {}

UsbGadgetDevice::~UsbGadgetDevice() {
    std::string ignored;
    if (Plugged()) Unplug(ignored);
    configfs::RemoveGadget(dir_);
}

std::string UsbGadgetDevice::Transport() const {
    return bound_udc_.empty() ? "USB" : "USB on " + bound_udc_;
}

bool UsbGadgetDevice::Plug(std::string& error) {
    if (Plugged()) {
        error = "already plugged";
        return false;
    }
    const std::vector<std::string> candidates =
        wanted_udc_.empty() ? configfs::Controllers() : std::vector<std::string>{wanted_udc_};
    std::string ignored;
    for (const std::string& udc : candidates) {
        if (!configfs::WriteAttribute(dir_ + "/UDC", udc, ignored)) continue;  // in use
        const std::string node = DeviceNode(char_dev_);
        fd_ = node.empty() ? -1 : ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int err = node.empty() ? ENOENT : errno;
        if (fd_ < 0) {
            error = "bound to " + udc + ", but cannot open the gadget's node " +
                    (node.empty() ? "/dev/hidg* (" + char_dev_ + ")" : node) + ": " +
                    std::strerror(err);
            configfs::WriteAttribute(dir_ + "/UDC", "\n", ignored);
            return false;
        }
        bound_udc_ = udc;
        return true;
    }
    if (wanted_udc_.empty()) {
        error =
            "every USB device controller is in use; load dummy_hcd with more of them, for "
            "instance 'sudo modprobe -r dummy_hcd && sudo modprobe dummy_hcd num=4'";
    } else {
        std::string known;
        for (const std::string& udc : configfs::Controllers()) known += " " + udc;
        error = "the USB device controller '" + wanted_udc_ +
                "' does not exist or is in use (controllers:" + (known.empty() ? " none" : known) +
                ")";
    }
    return false;
}

bool UsbGadgetDevice::Unplug(std::string& error) {
    if (!Plugged()) {
        error = "not plugged";
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    inputs_.clear();
    bound_udc_.clear();
    return configfs::WriteAttribute(dir_ + "/UDC", "\n", error);
}

bool UsbGadgetDevice::SendInputReport(std::vector<std::uint8_t> bytes, std::string& error) {
    if (!Plugged()) {
        error = "not plugged";
        return false;
    }
    bytes.resize(identity_.input_length, 0);
    inputs_.push_back(std::move(bytes));
    std::vector<DeviceEvent> events;
    WriteInputs(events);
    for (const DeviceEvent& e : events) {
        if (e.kind == DeviceEvent::Kind::Error) error = e.error;
    }
    return error.empty();
}

bool UsbGadgetDevice::SetGetReport(bool /*answer*/, std::string& error) {
    error = "the kernel's USB HID gadget answers GET_REPORT by itself: use uhid";
    return false;
}

bool UsbGadgetDevice::SetIntake(const Intake& intake, std::string& error) {
    if (intake.mode == Intake::Mode::Slow && intake.interval_ms <= 0) {
        error = "slow takes a positive number of milliseconds";
        return false;
    }
    intake_ = intake;
    next_take_ = Clock::now();
    return true;
}

bool UsbGadgetDevice::MayTake() const {
    switch (intake_.mode) {
        case Intake::Mode::Normal:
            return true;
        case Intake::Mode::Stalled:
            return false;
        case Intake::Mode::Slow:
            return Clock::now() >= next_take_;
    }
    return false;
}

pollfd UsbGadgetDevice::PollFd() const {
    short events = 0;
    if (MayTake()) events |= POLLIN;
    if (!inputs_.empty()) events |= POLLOUT;
    return {fd_, events, 0};
}

int UsbGadgetDevice::TimeoutMs() const {
    if (!Plugged() || intake_.mode != Intake::Mode::Slow || MayTake()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_take_ - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void UsbGadgetDevice::WriteInputs(std::vector<DeviceEvent>& events) {
    while (Plugged() && !inputs_.empty()) {
        const std::vector<std::uint8_t>& report = inputs_.front();
        const ssize_t n = ::write(fd_, report.data(), report.size());
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && errno == EAGAIN) return;  // the host has not taken the last one yet
        if (n < 0 && errno != ESHUTDOWN) {
            // ESHUTDOWN: the host has not configured the device yet, and a board's report
            // goes nowhere then; anything else is worth saying.
            DeviceEvent e;
            e.kind = DeviceEvent::Kind::Error;
            e.error = std::string("writing an input report failed: ") + std::strerror(errno);
            events.push_back(std::move(e));
        }
        inputs_.pop_front();
    }
}

std::vector<DeviceEvent> UsbGadgetDevice::Service(short revents) {
    std::vector<DeviceEvent> events;
    if (!Plugged()) return events;
    if (revents & POLLOUT) WriteInputs(events);
    while ((revents & POLLIN) && MayTake()) {
        std::uint8_t buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        DeviceEvent e;
        e.kind = DeviceEvent::Kind::Output;
        // No report IDs: the host wrote report ID 0 in front, and the wire carries the rest.
        e.data.assign(static_cast<std::size_t>(n) + 1, 0);
        std::copy(buffer, buffer + n, e.data.begin() + 1);
        events.push_back(std::move(e));
        if (intake_.mode == Intake::Mode::Slow) {
            next_take_ = Clock::now() + std::chrono::milliseconds(intake_.interval_ms);
        }
    }
    return events;
}

}  // namespace virtual_board
