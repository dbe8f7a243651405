// SPDX-License-Identifier: MIT
// A hidraw node stood in for by sockets, for tests of the real backend through libhidapi.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// While it lives, open() of its path anywhere in the test executable (in our code and in
/// libhidapi alike: the executable's open() and ioctl() come before the C library's) hands out
/// one end of a new SOCK_SEQPACKET pair, and the descriptor ioctls of the hidraw driver
/// (HIDIOCGRDESCSIZE, HIDIOCGRDESC) answer with its report descriptor there. Like hidraw, each
/// read gets one whole report, cut to the length asked for, and every open handle gets every
/// input report. Link hidraw_stand_in.cpp into the test executable to use it.
class HidrawStandIn {
public:
    using Bytes = std::vector<std::uint8_t>;

    HidrawStandIn(std::string path, Bytes descriptor);
    ~HidrawStandIn();
    HidrawStandIn(const HidrawStandIn&) = delete;
    HidrawStandIn& operator=(const HidrawStandIn&) = delete;

    const std::string& Path() const { return path_; }

    /// Sends one input report to every open handle, as the driver passes it to hidraw: the
    /// report ID first only when the descriptor numbers its reports.
    void SendInput(const Bytes& report);

    /// The next report written through any open handle, or nothing within @p timeout.
    std::optional<Bytes> NextOutput(std::chrono::milliseconds timeout);

    /// Handles opened on the node and not closed yet. Lets go of those that were closed.
    int OpenHandles();

    /// The device goes: every open handle is hung up, and later opens fail with ENOENT.
    void Unplug();

private:
    std::string path_;
};
