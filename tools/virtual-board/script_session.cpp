// SPDX-License-Identifier: MIT
#include "script_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "quit_signals.h"
#include "report_decoding.h"

namespace virtual_board {

namespace {

// Lines are buffered and flushed once per wake-up: one write for a whole batch of reports
// keeps the loop quick enough to drain uhid's short output queue.
void Emit(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void Complain(const std::string& what) {
    std::fprintf(stderr, "rgb-led-virtual-board: %s\n", what.c_str());
}

void EmitEvent(const UhidEvent& event) {
    switch (event.kind) {
        case UhidEvent::Kind::Opened:
            Emit("opened");
            break;
        case UhidEvent::Kind::Closed:
            Emit("closed");
            break;
        case UhidEvent::Kind::Output:
            Emit("report " + HexBytes(event.data));
            break;
        case UhidEvent::Kind::SetReport:
            Emit("set-report " + HexBytes(event.data));
            break;
        default:
            break;
    }
}

/// Carries out one command line; returns false for 'quit'.
bool RunCommand(UhidDevice& device, const std::string& command) {
    std::string error;
    if (command == "plug") {
        if (device.Plug(error)) Emit("plugged");
    } else if (command == "unplug") {
        if (device.Unplug(error)) Emit("unplugged");
    } else if (command == "press") {
        if (device.SendInput(0, error)) Emit("pressed");
    } else if (command == "release") {
        if (device.SendInput(1, error)) Emit("released");
    } else if (command == "quit") {
        return false;
    } else if (!command.empty()) {
        error = "unknown command '" + command + "' (plug, unplug, press, release, quit)";
    }
    if (!error.empty()) Complain(command + ": " + error);
    return true;
}

}  // namespace

int RunScriptSession(UhidDevice& device, int command_fd, bool plug_at_start) {
    QuitSignals signals;
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::string error;
    if (plug_at_start) {
        if (!device.Plug(error)) {
            Complain(error);
            return 1;
        }
        Emit("plugged");
    }
    std::string pending;
    bool running = true;
    while (running) {
        std::fflush(stdout);
        pollfd fds[3] = {
            {device.Fd(), POLLIN, 0}, {command_fd, POLLIN, 0}, {signals.Fd(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            Complain("poll failed");
            return 1;
        }
        // The device first: uhid drops output reports when its reader falls behind.
        if (fds[0].revents & POLLIN) {
            for (const UhidEvent& event : device.ReadEvents()) EmitEvent(event);
        }
        if (fds[2].revents & POLLIN) running = false;
        if (running && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[512];
            const ssize_t n = ::read(command_fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                running = false;  // end of commands
            } else if (n > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t eol;
                while (running && (eol = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, eol);
                    pending.erase(0, eol + 1);
                    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                        line.pop_back();
                    running = RunCommand(device, line);
                }
            }
        }
    }
    if (device.Plugged() && device.Unplug(error)) Emit("unplugged");
    std::fflush(stdout);
    return 0;
}

}  // namespace virtual_board
