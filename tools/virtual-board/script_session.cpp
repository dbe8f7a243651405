// SPDX-License-Identifier: MIT
#include "script_session.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "command_lines.h"
#include "input_run.h"
#include "report_decoding.h"

namespace virtual_board {

namespace {

// With --timestamps: the moment of the events being emitted, in CLOCK_MONOTONIC ns (one clock
// for every process on the machine, so a test can set it against its own), or -1 without.
long long event_ns = -1;

long long MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void StampEvents() {
    if (event_ns >= 0) event_ns = MonotonicNs();
}

// Lines are buffered and flushed once per wake-up: one write for a whole batch of reports
// keeps the loop quick enough to drain uhid's short output queue.
void Emit(const std::string& line) {
    if (event_ns >= 0) std::fprintf(stdout, "%lld ", event_ns);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void Complain(const std::string& what) {
    std::fprintf(stderr, "rgb-led-virtual-board: %s\n", what.c_str());
}

void EmitEvent(const DeviceEvent& event) {
    switch (event.kind) {
        case DeviceEvent::Kind::Opened:
            Emit("opened");
            break;
        case DeviceEvent::Kind::Closed:
            Emit("closed");
            break;
        case DeviceEvent::Kind::Output:
            Emit("report " + HexBytes(event.data));
            break;
        case DeviceEvent::Kind::SetReport:
            Emit("set-report " + HexBytes(event.data));
            break;
        case DeviceEvent::Kind::GetReport:
            Emit(event.data.empty() ? "get-report refused"
                                    : "get-report answered " + HexBytes(event.data));
            break;
        case DeviceEvent::Kind::Error:
            Complain(event.error);
            break;
        default:
            break;
    }
}

constexpr const char* kCommands =
    "plug, unplug, press, release, stall, resume, slow MS, get-report answer|refuse, "
    "flood RATE COUNT [STATES], bounce COUNT MS, quit";

/// "line 3: ...". A refused line is never repeated: the commands may come from a file that the
/// user could not read themselves.
void ComplainAbout(std::size_t line, const std::string& what) {
    Complain("line " + std::to_string(line) + ": " + what);
}

/// Carries out one command line; returns false for 'quit'.
bool RunCommand(VirtualDevice& device, const std::string& command, std::size_t line) {
    std::string error;
    StampEvents();
    if (command == "plug") {
        if (device.Plug(error)) Emit("plugged");
    } else if (command == "unplug") {
        if (device.Unplug(error)) Emit("unplugged");
    } else if (command == "press") {
        if (device.SendInput(0, error)) Emit("pressed");
    } else if (command == "release") {
        if (device.SendInput(1, error)) Emit("released");
    } else if (command == "stall") {
        if (device.SetIntake({Intake::Mode::Stalled, 0}, error)) Emit("stalled");
    } else if (command == "resume") {
        if (device.SetIntake({Intake::Mode::Normal, 0}, error)) Emit("resumed");
    } else if (command.rfind("slow", 0) == 0 &&
               (command.size() == 4 || command[4] == ' ' || command[4] == '\t')) {
        const std::size_t first = command.find_first_not_of(" \t", 4);
        const std::string value = first == std::string::npos ? "" : command.substr(first);
        int ms = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || ms <= 0 ||
            ms > 60000) {
            ComplainAbout(line, "slow takes a number of milliseconds from 1 to 60000");
            return true;
        } else if (device.SetIntake({Intake::Mode::Slow, ms}, error)) {
            Emit("slow " + std::to_string(ms));
        }
    } else if (command == "get-report answer" || command == "get-report refuse") {
        if (device.SetGetReport(command == "get-report answer", error)) Emit(command);
    } else if (command.rfind("get-report", 0) == 0 &&
               (command.size() == 10 || command[10] == ' ' || command[10] == '\t')) {
        ComplainAbout(line, "get-report takes answer or refuse");
        return true;
    } else if (command == "quit") {
        return false;
    } else {
        ComplainAbout(line, std::string("not a command (") + kCommands + ")");
        return true;
    }
    // The command is one of the known words here, so naming it repeats nothing unknown.
    if (!error.empty())
        ComplainAbout(line, command.substr(0, command.find_first_of(" \t")) + ": " + error);
    return true;
}

/// The whole of @p text as a number from @p low to @p high.
std::optional<int> Number(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

/// Starts a run for "flood RATE COUNT [random|pressed|released]" or "bounce COUNT MS"; false
/// for any other command.
bool StartInputRun(const std::string& command, std::size_t line, std::optional<InputRun>& run) {
    std::istringstream words(command);
    std::string name, first, second, states, extra;
    words >> name >> first >> second >> states >> extra;
    if (name != "flood" && name != "bounce") return false;
    const bool flood = name == "flood";
    const auto a = Number(first, 1, flood ? 100000 : 1000000);
    const auto b = Number(second, 1, flood ? 10000000 : 60000);
    std::optional<bool> steady;
    bool states_ok = states.empty() || (flood && states == "random");
    if (flood && (states == "pressed" || states == "released")) {
        steady = states == "pressed";
        states_ok = true;
    }
    if (!a || !b || !states_ok || !extra.empty()) {
        ComplainAbout(line, flood ? "flood takes a rate from 1 to 100000 a second, a count from 1 "
                                    "to 10000000 and random (the default), pressed or released"
                                  : "bounce takes a count from 1 to 1000000 and a span from 1 to "
                                    "60000 milliseconds");
    } else if (run) {
        ComplainAbout(line, name + ": a flood or bounce is still running");
    } else {
        run = flood ? InputRun::Flood(*a, *b, steady) : InputRun::Bounce(*a, *b);
    }
    return true;
}

}  // namespace

int RunScriptSession(VirtualDevice& device, int command_fd, int quit_fd, bool plug_at_start,
                     bool timestamps) {
    static char out_buffer[1 << 16];
    event_ns = timestamps ? MonotonicNs() : -1;
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::string error;
    if (plug_at_start) {
        if (!device.Plug(error)) {
            Complain(error);
            return 1;
        }
        Emit("plugged");
    }
    CommandLines input;
    std::optional<InputRun> input_run;
    auto run = [&](const std::vector<CommandLines::Line>& lines) {
        for (const CommandLines::Line& line : lines) {
            if (!line.error.empty()) {
                ComplainAbout(line.number, line.error);
            } else if (StartInputRun(line.command, line.number, input_run)) {
                continue;
            } else if (!RunCommand(device, line.command, line.number)) {
                return false;
            }
        }
        return true;
    };
    bool running = true;
    while (running) {
        std::fflush(stdout);
        pollfd fds[3] = {device.PollFd(), {command_fd, POLLIN, 0}, {quit_fd, POLLIN, 0}};
        // To the nanosecond: a run at the wire's pace waits a millisecond between reports,
        // which poll()'s whole milliseconds would stretch.
        const int device_ms = device.TimeoutMs();
        std::optional<std::chrono::nanoseconds> wait;
        if (device_ms >= 0) wait = std::chrono::milliseconds(device_ms);
        if (input_run && (!wait || input_run->Timeout() < *wait)) {
            wait = std::chrono::ceil<std::chrono::nanoseconds>(input_run->Timeout());
        }
        timespec wait_for{};
        if (wait) {
            wait_for.tv_sec = static_cast<time_t>(wait->count() / 1'000'000'000);
            wait_for.tv_nsec = static_cast<long>(wait->count() % 1'000'000'000);
        }
        if (::ppoll(fds, 3, wait ? &wait_for : nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            Complain("poll failed");
            return 1;
        }
        StampEvents();
        // The device first: uhid drops output reports when its reader falls behind.
        for (const DeviceEvent& event : device.Service(fds[0].revents)) EmitEvent(event);
        if (input_run) {
            std::string run_error;
            if (const auto ended = input_run->SendDue(device, run_error)) {
                if (!run_error.empty()) Complain(run_error);
                Emit(*ended);
                input_run.reset();
                if (command_fd < 0) running = false;
            }
        }
        if (fds[2].revents & POLLIN) running = false;
        if (running && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const ssize_t n = ::read(command_fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // End of commands: a flood or bounce still running is sent to its end first.
                running = run(input.Finish()) && input_run.has_value();
                command_fd = -1;
            } else if (n > 0) {
                running = run(input.Feed(std::string_view(buffer, static_cast<std::size_t>(n))));
            }
        }
    }
    StampEvents();
    if (device.Plugged() && device.Unplug(error)) Emit("unplugged");
    std::fflush(stdout);
    return 0;
}

}  // namespace virtual_board
