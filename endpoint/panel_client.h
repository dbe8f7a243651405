// SPDX-License-Identifier: MIT
// The client side of the panel's endpoint, for rgb-led-ctl and a second panel: finds the panel
// that drives a board, and asks it to write, raise its window or pass on input reports.
// Blocking calls with deadlines; no event loop, no Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/control_report.h"

namespace endpoint {

class PanelClient {
public:
    /// How long the panel may take to answer a request.
    static constexpr std::chrono::milliseconds kAnswerTime{5000};

    /// Connects to the panel that drives the board at @p node and greets it; nullptr when no
    /// panel of this user drives it (or it does not answer in time).
    static std::unique_ptr<PanelClient> Connect(const std::string& node);
    ~PanelClient();
    PanelClient(const PanelClient&) = delete;
    PanelClient& operator=(const PanelClient&) = delete;

    /// The panel's process ID.
    long Pid() const { return pid_; }

    /// The panel's answer to a request: ok, or the ERR line's code and text; a panel that went
    /// or did not answer in time reads as code "gone".
    struct Answer {
        bool ok = false;
        std::string code;
        std::string text;
    };
    Answer Write(const board::ControlReport::Bytes& report);
    Answer Raise(const std::string& token);
    /// Asks for the panel's input reports; read them with NextInput().
    Answer Watch();
    /// After Watch(): the next input report (ID byte first), waiting at most @p timeout;
    /// nothing when none came in time or the panel went away (Gone() tells).
    std::optional<std::vector<std::uint8_t>> NextInput(std::chrono::milliseconds timeout);
    /// Whether the panel closed the connection or stopped answering.
    bool Gone() const { return gone_; }
    /// The descriptor to wait on for input (readable when NextInput() may have something).
    int Descriptor() const;

private:
    PanelClient(std::intptr_t handle, long pid) : handle_(handle), pid_(pid) {}
    bool Send(const std::string& line);
    /// The next line from the panel within @p timeout; nothing on timeout or with gone_ set.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    /// The next whole line already read, if any; sets gone_ when what was read is no line of
    /// the protocol (longer than a line may be).
    std::optional<std::string> TakeLine();
    Answer Ask(const std::string& line);
    /// The pid in the HELLO answer's text, "rgb-led-control 1 pid N".
    static long PidOf(const std::string& text);

    std::intptr_t handle_;
    long pid_;
    std::string buffer_;
    bool gone_ = false;
};

}  // namespace endpoint
