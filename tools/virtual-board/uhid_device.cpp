// SPDX-License-Identifier: MIT
#include "uhid_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "report_descriptor.h"

namespace virtual_board {

namespace {

std::string OpenFailureAdvice(const std::string& path, int err) {
    std::string text = "cannot open " + path + " for reading and writing: " + std::strerror(err);
    if (err == ENOENT || err == ENODEV || err == ENXIO) {
        text += ".\nThe uhid kernel module is not loaded: load it with 'sudo modprobe uhid'.";
    } else if (err == EACCES || err == EPERM) {
        text += ".\nRun with access to " + path +
                " (as root, or after granting your user read/write access to it).";
    }
    return text;
}

std::string NotACharacterDevice(const std::string& path) {
    return path + " is not a character device: --uhid takes the uhid device (/dev/uhid); " +
           "nothing was written to it";
}

/// Copies @p text into a zeroed fixed-size field, keeping its terminating zero.
void CopyText(void* field, std::size_t field_size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), field_size - 1));
}

}  // namespace

UhidDevice::UhidDevice(int fd, DeviceIdentity identity)
    : fd_(fd), identity_(std::move(identity)), last_input_(identity_.input_length, 0) {
    last_input_[0] = 1;  // not pressed
}

std::unique_ptr<UhidDevice> UhidDevice::Open(const std::string& uhid_path,
                                             const DeviceIdentity& identity, std::string& error) {
    // Looked at before it is opened: the tool may run through sudo, and a regular file (or a
    // FIFO, a directory) given by mistake must be left as it is, not filled with uhid events.
    struct stat before{};
    if (::stat(uhid_path.c_str(), &before) == 0 && !S_ISCHR(before.st_mode)) {
        error = NotACharacterDevice(uhid_path);
        return nullptr;
    }
    const int fd = ::open(uhid_path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = OpenFailureAdvice(uhid_path, errno);
        return nullptr;
    }
    // The path may have been replaced between the look and the open.
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != before.st_rdev) {
        ::close(fd);
        error = NotACharacterDevice(uhid_path);
        return nullptr;
    }
    return std::unique_ptr<UhidDevice>(new UhidDevice(fd, identity));
}

UhidDevice::~UhidDevice() {
    std::string ignored;
    if (plugged_) Unplug(ignored);
    ::close(fd_);
}

bool UhidDevice::WriteEvent(const void* event, std::size_t size, std::string& error) {
    ssize_t n;
    do {
        n = ::write(fd_, event, size);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(size)) {
        error = std::string("writing to uhid failed: ") + (n < 0 ? std::strerror(errno) : "short");
        return false;
    }
    return true;
}

bool UhidDevice::Plug(std::string& error) {
    if (plugged_) {
        error = "already plugged";
        return false;
    }
    const std::vector<std::uint8_t> descriptor = BuildReportDescriptor(identity_.input_length);
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    CopyText(ev.u.create2.name, sizeof ev.u.create2.name, identity_.name);
    CopyText(ev.u.create2.phys, sizeof ev.u.create2.phys, "rgb-led-virtual-board");
    CopyText(ev.u.create2.uniq, sizeof ev.u.create2.uniq, identity_.serial);
    ev.u.create2.rd_size = static_cast<__u16>(descriptor.size());
    ev.u.create2.bus = BUS_USB;
    ev.u.create2.vendor = identity_.vendor_id;
    ev.u.create2.product = identity_.product_id;
    std::memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (!WriteEvent(&ev, sizeof ev, error)) return false;
    plugged_ = true;
    return true;
}

bool UhidDevice::Unplug(std::string& error) {
    if (!plugged_) {
        error = "not plugged";
        return false;
    }
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    if (!WriteEvent(&ev, sizeof ev, error)) return false;
    plugged_ = false;
    return true;
}

bool UhidDevice::SendInputReport(std::vector<std::uint8_t> bytes, std::string& error) {
    if (!plugged_) {
        error = "not plugged";
        return false;
    }
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = static_cast<__u16>(identity_.input_length);
    std::copy_n(bytes.begin(), std::min(bytes.size(), identity_.input_length), ev.u.input2.data);
    if (!WriteEvent(&ev, sizeof ev, error)) return false;
    last_input_.assign(ev.u.input2.data, ev.u.input2.data + identity_.input_length);
    return true;
}

bool UhidDevice::SetGetReport(bool answer, std::string& /*error*/) {
    answer_get_report_ = answer;
    return true;
}

DeviceEvent UhidDevice::AnswerGetReport(const uhid_get_report_req& request) {
    DeviceEvent told;
    told.kind = DeviceEvent::Kind::GetReport;
    uhid_event reply{};
    reply.type = UHID_GET_REPORT_REPLY;
    reply.u.get_report_reply.id = request.id;
    // The board's one input report has no ID, and it has no feature or output reports to read.
    if (answer_get_report_ && request.rtype == UHID_INPUT_REPORT && request.rnum == 0) {
        // The kernel hands the answer on as it stands: report ID first, as USB's driver puts it.
        const std::size_t size = std::min<std::size_t>(last_input_.size() + 1, UHID_DATA_MAX);
        reply.u.get_report_reply.size = static_cast<__u16>(size);
        std::copy_n(last_input_.begin(), size - 1, reply.u.get_report_reply.data + 1);
        told.data.assign(reply.u.get_report_reply.data, reply.u.get_report_reply.data + size);
    } else {
        // Refused at once rather than left to the kernel's timeout.
        reply.u.get_report_reply.err = EIO;
    }
    std::string ignored;
    WriteEvent(&reply, sizeof reply, ignored);
    return told;
}

bool UhidDevice::SetIntake(const Intake& intake, std::string& error) {
    if (intake.mode == Intake::Mode::Normal) return true;
    error = "uhid drops what it cannot hand over instead of making the host wait: use --usb";
    return false;
}

std::vector<DeviceEvent> UhidDevice::Service(short revents) {
    std::vector<DeviceEvent> events;
    if (!(revents & POLLIN)) return events;
    uhid_event ev;
    for (;;) {
        const ssize_t n = ::read(fd_, &ev, sizeof ev);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) ended_ = true;
        if (n <= 0) break;
        DeviceEvent out;
        std::string ignored;
        switch (ev.type) {
            case UHID_START:
                out.kind = DeviceEvent::Kind::Started;
                break;
            case UHID_STOP:
                out.kind = DeviceEvent::Kind::Stopped;
                break;
            case UHID_OPEN:
                out.kind = DeviceEvent::Kind::Opened;
                break;
            case UHID_CLOSE:
                out.kind = DeviceEvent::Kind::Closed;
                break;
            case UHID_OUTPUT: {
                out.kind = DeviceEvent::Kind::Output;
                const std::size_t size = std::min<std::size_t>(ev.u.output.size, UHID_DATA_MAX);
                out.data.assign(ev.u.output.data, ev.u.output.data + size);
                break;
            }
            case UHID_GET_REPORT:
                out = AnswerGetReport(ev.u.get_report);
                break;
            case UHID_SET_REPORT: {
                out.kind = DeviceEvent::Kind::SetReport;
                const std::size_t size = std::min<std::size_t>(ev.u.set_report.size, UHID_DATA_MAX);
                out.data.assign(ev.u.set_report.data, ev.u.set_report.data + size);
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = ev.u.set_report.id;
                reply.u.set_report_reply.err = 0;
                WriteEvent(&reply, sizeof reply, ignored);
                break;
            }
            default:
                break;
        }
        if (out.kind != DeviceEvent::Kind::Other) events.push_back(std::move(out));
    }
    return events;
}

}  // namespace virtual_board
