// SPDX-License-Identifier: MIT
// rgb-led-virtual-board: an RGB LED demo board (USB HID 1FC9:0003) made by Linux uhid or as
// a USB gadget, for trying the control panel without the hardware.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "quit_signals.h"
#include "script_session.h"
#include "terminal_session.h"
#include "uhid_device.h"
#include "usb_gadget_device.h"

namespace {

/// Opens /dev/null on any of the descriptors 0-2 that is closed, so that no file this
/// program opens later is taken for standard input, output or error.
bool OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false;  // the lowest free descriptor is the one closed
    }
    return true;
}

/// The commands file: read-only, except a FIFO, opened read-write so that it never reads as
/// ended while no writer has it open.
int OpenCommands(const std::string& path) {
    struct stat st{};
    const bool fifo = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    return ::open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace virtual_board;
    if (!OpenStandardDescriptors()) return 1;
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "rgb-led-virtual-board: %s\nTry --help.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::puts(VersionLine().c_str());
        return 0;
    }
    // From here a quit signal waits for the session, which removes the device before ending.
    QuitSignals signals;

    int command_fd = STDIN_FILENO;
    if (!options->commands_path.empty()) {
        command_fd = OpenCommands(options->commands_path);
        if (command_fd < 0) {
            std::fprintf(stderr, "rgb-led-virtual-board: cannot open %s: %s\n",
                         options->commands_path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    std::unique_ptr<VirtualDevice> device;
    if (options->usb) {
        device = UsbGadgetDevice::Create(options->identity, options->udc, error);
    } else {
        device = UhidDevice::Open(options->uhid_path, options->identity, error);
    }
    if (!device) {
        std::fprintf(stderr, "rgb-led-virtual-board: %s\n", error.c_str());
        return 1;
    }
    if (!options->get_report.empty() &&
        !device->SetGetReport(options->get_report == "answer", error)) {
        std::fprintf(stderr, "rgb-led-virtual-board: --get-report: %s\n", error.c_str());
        return 2;
    }
    const bool plug_at_start = !options->start_unplugged;
    if (options->script || !isatty(STDIN_FILENO)) {
        return RunScriptSession(*device, command_fd, signals.Fd(), plug_at_start,
                                options->timestamps);
    }
    return RunTerminalSession(*device, signals.Fd(), plug_at_start);
}
