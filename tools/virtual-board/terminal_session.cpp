// SPDX-License-Identifier: MIT
#include "terminal_session.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "report_decoding.h"

namespace virtual_board {

namespace {

/// Puts the terminal into single-key mode without echo for as long as it lives.
class RawTerminal {
public:
    // If the settings cannot be read, for instance because standard input is not a terminal, ok_
    // stays false and the destructor does not try to restore them.
    RawTerminal() {
        ok_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (!ok_) return;
        termios raw = saved_;
        // ISIG is left alone, so Ctrl-C still raises a signal and ends the session through
        // quit_fd. Without ICANON, Ctrl-D arrives as byte 4 instead of end of input, which is why
        // HandleKey tests for it.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        std::fputs("\x1b[?25l", stdout);  // hide the cursor
    }
    ~RawTerminal() {
        std::fputs("\x1b[?25h\n", stdout);
        std::fflush(stdout);
        if (ok_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    // A copy would restore the saved settings a second time from its own destructor.
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    termios saved_{};
    bool ok_ = false;
};

// What the view shows beyond what the device itself can tell. HandleKey and the session loop
// update it; Draw only reads it.
struct ViewState {
    bool opened = false;
    bool pressed = false;
    unsigned long report_count = 0;
    std::vector<std::uint8_t> last_report;
    std::string message;
};

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Redraws the whole screen from nothing, collected in one string so that clearing and new text go
// out together with little flicker.
void Draw(const VirtualDevice& device, const ViewState& state) {
    const DeviceIdentity& id = device.Identity();
    char heading[160];
    // snprintf cuts an overlong heading at 159 characters instead of overrunning the buffer.
    std::snprintf(heading, sizeof heading, "RGB LED virtual board %04X:%04X (%s)  %s%s",
                  id.vendor_id, id.product_id, device.Transport().c_str(),
                  device.Plugged() ? "plugged" : "unplugged",
                  device.Plugged() && state.opened ? ", opened by a program" : "");
    std::string out = "\x1b[H\x1b[2J";
    out += heading;
    out += "\n\nReports received: " + std::to_string(state.report_count) + "\n";
    if (state.last_report.empty()) {
        out += "Last report:      (none yet)\n";
    } else {
        out += "Last report:      " + HexBytes(state.last_report) + "\n";
        // A report of another length has no fields to show, but its bytes are still visible in the
        // line above.
        if (const auto r = DecodeReport(state.last_report)) {
            out += "  Mode:           " + ModeName(r->mode) + "\n";
            out += "  Speed:          " + std::to_string(r->speed) + "\n";
            out += "  LEDs 0..31:     " + LedRow(r->led_mask) + "\n";
            out += "  Red:            " + std::to_string(r->red) + " (" + Hex2(r->red) + ")\n";
            out += "  Green:          " + std::to_string(r->green) + " (" + Hex2(r->green) + ")\n";
            out += "  Blue:           " + std::to_string(r->blue) + " (" + Hex2(r->blue) + ")\n";
            out += "  Intensity:      " + std::to_string(r->intensity) + " (" + Hex2(r->intensity) +
                   ")\n";
        } else {
            out += "  (not a 10-byte control report)\n";
        }
    }
    out += std::string("\nSwitch SW5:       ") + (state.pressed ? "pressed" : "not pressed") + "\n";
    out += "\nKeys: space = press/release SW5   u = unplug/replug   q = quit\n";
    if (!state.message.empty()) out += "\n" + state.message + "\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

/// Carries out one key; returns false for quit.
bool HandleKey(char key, VirtualDevice& device, ViewState& state) {
    std::string error;
    state.message.clear();
    switch (key) {
        case ' ':
        case 's':
            // SendInput takes the switch level, 0 for pressed and 1 for released, so the argument
            // is the current pressed state and not the new one. The state flips only after a
            // successful send, so the view keeps showing the last one sent.
            if (device.SendInput(state.pressed ? 1 : 0, error)) state.pressed = !state.pressed;
            break;
        case 'u':
            if (device.Plugged()) {
                // Cleared here without waiting for a Closed event, so that a later replug does not
                // start out as opened.
                if (device.Unplug(error)) state.opened = false;
            } else {
                device.Plug(error);
            }
            break;
        case 'q':
        case 4:  // Ctrl-D
            return false;
        default:
            break;
    }
    if (!error.empty()) state.message = "Error: " + error;
    return true;
}

}  // namespace

int RunTerminalSession(VirtualDevice& device, int quit_fd, bool plug_at_start) {
    // Declared first so that it is destroyed last: the terminal is restored after the device is
    // unplugged, also when poll fails.
    RawTerminal terminal;
    ViewState state;
    std::string error;
    // A failed plug does not end the session; the error is shown and the u key can try again.
    if (plug_at_start && !device.Plug(error)) state.message = "Error: " + error;
    Draw(device, state);
    bool running = true;
    while (running) {
        pollfd fds[3] = {device.PollFd(), {STDIN_FILENO, POLLIN, 0}, {quit_fd, POLLIN, 0}};
        if (::poll(fds, 3, device.TimeoutMs()) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Called after a timeout too, with revents 0, so that a device that asked for one gets its
        // turn.
        for (const DeviceEvent& event : device.Service(fds[0].revents)) {
            if (event.kind == DeviceEvent::Kind::Opened) state.opened = true;
            if (event.kind == DeviceEvent::Kind::Closed) state.opened = false;
            if (event.kind == DeviceEvent::Kind::Output) {
                ++state.report_count;
                state.last_report = event.data;
            }
            if (event.kind == DeviceEvent::Kind::Error) state.message = "Error: " + event.error;
        }
        if (fds[2].revents & POLLIN) running = false;
        // A hang-up can come without POLLIN. Reading then yields end of input and ends the loop,
        // where ignoring it would make poll return at once on every pass.
        if (running && (fds[1].revents & (POLLIN | POLLHUP))) {
            char key = 0;
            const ssize_t n = ::read(STDIN_FILENO, &key, 1);
            running = n > 0 && HandleKey(key, device, state);
        }
        Draw(device, state);
    }
    if (device.Plugged()) device.Unplug(error);
    return 0;
}

}  // namespace virtual_board
