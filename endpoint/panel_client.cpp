// SPDX-License-Identifier: MIT
// The client's requests and answers, the same on every system; each system's file connects,
// sends a line and reads one.
#include "endpoint/panel_client.h"

#include <algorithm>
#include <cstdlib>

#include "endpoint/panel_protocol.h"

namespace endpoint {

using Clock = std::chrono::steady_clock;

long PanelClient::PidOf(const std::string& text) {
    const std::string marker = " pid ";
    const std::size_t at = text.rfind(marker);
    if (at == std::string::npos) return 0;
    return std::strtol(text.c_str() + at + marker.size(), nullptr, 10);
}

std::optional<std::string> PanelClient::TakeLine() {
    if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
    }
    if (buffer_.size() > kMaxLine) gone_ = true;  // not the panel's protocol
    return std::nullopt;
}

PanelClient::Answer PanelClient::Ask(const std::string& line) {
    if (!Send(line)) return {false, "gone", "the panel went away"};
    // Input lines for a watcher may come before the answer.
    for (;;) {
        const std::optional<std::string> answer = ReadLine(kAnswerTime);
        if (!answer) {
            gone_ = true;
            return {false, "gone", "the panel went away or did not answer"};
        }
        if (answer->starts_with("INPUT ")) continue;
        if (*answer == "OK") return {true, {}, {}};
        if (answer->starts_with("OK ")) return {true, {}, answer->substr(3)};
        if (answer->starts_with("ERR ")) {
            const std::string rest = answer->substr(4);
            const std::size_t space = rest.find(' ');
            return {false, rest.substr(0, space),
                    space == std::string::npos ? std::string() : rest.substr(space + 1)};
        }
        gone_ = true;
        return {false, "gone", "the panel's answer is not of its protocol"};
    }
}

PanelClient::Answer PanelClient::Write(const board::ControlReport::Bytes& report) {
    return Ask(WriteLine(report));
}

PanelClient::Answer PanelClient::Raise(const std::string& token) {
    // A token that could not go into a line is left out: the panel still raises its window.
    const bool fits = Printable(token) && token.find(' ') == std::string::npos &&
                      token.size() < kMaxLine - sizeof("RAISE ");
    return Ask(RaiseLine(fits ? token : std::string()));
}

PanelClient::Answer PanelClient::Watch() {
    return Ask(WatchLine());
}

std::optional<std::vector<std::uint8_t>> PanelClient::NextInput(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<std::string> line =
            ReadLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        if (line->starts_with("INPUT ") && BytesOfHex(std::string_view(*line).substr(6), bytes)) {
            return bytes;
        }
        if (Clock::now() >= deadline) return std::nullopt;
    }
}

}  // namespace endpoint
