// SPDX-License-Identifier: MIT
// rgb-led-virtual-board: an RGB LED demo board (USB HID 1FC9:0003) made by Linux uhid, for
// trying the control panel without the hardware.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "options.h"
#include "script_session.h"
#include "terminal_session.h"
#include "uhid_device.h"

int main(int argc, char** argv) {
    using namespace virtual_board;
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

    int command_fd = STDIN_FILENO;
    if (!options->commands_path.empty()) {
        // Read-write, so that the file never reads as ended while no writer has it open.
        command_fd = ::open(options->commands_path.c_str(), O_RDWR | O_CLOEXEC);
        if (command_fd < 0) {
            std::fprintf(stderr, "rgb-led-virtual-board: cannot open %s: %s\n",
                         options->commands_path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    auto device = UhidDevice::Open(options->uhid_path, options->identity, error);
    if (!device) {
        std::fprintf(stderr, "rgb-led-virtual-board: %s\n", error.c_str());
        return 1;
    }
    const bool plug_at_start = !options->start_unplugged;
    if (options->script || !isatty(STDIN_FILENO)) {
        return RunScriptSession(*device, command_fd, plug_at_start);
    }
    return RunTerminalSession(*device, plug_at_start);
}
