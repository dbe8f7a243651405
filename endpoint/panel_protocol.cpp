// SPDX-License-Identifier: MIT
#include "endpoint/panel_protocol.h"

#include <charconv>

namespace endpoint {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Request Bad(std::string_view code, std::string_view text) {
    Request request;
    request.error = std::string(code) + ' ' + std::string(text);
    return request;
}

/// Splits "WORD rest" at its first space; rest is empty without one.
std::pair<std::string_view, std::string_view> Verb(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

}  // namespace

bool Printable(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string HexOf(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool BytesOfHex(std::string_view text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

Request ParseRequest(std::string_view line) {
    if (!Printable(line)) return Bad("bad-request", "not printable ASCII");
    const auto [verb, rest] = Verb(line);
    Request request;
    if (verb == "HELLO") {
        int version = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
        if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) {
            return Bad("bad-request", "HELLO takes the protocol version, a number");
        }
        request.kind = Request::Kind::Hello;
        request.version = version;
    } else if (verb == "WRITE") {
        std::vector<std::uint8_t> bytes;
        if (!BytesOfHex(rest, bytes) || bytes.size() != request.report.size()) {
            return Bad("bad-request", "WRITE takes the report as 20 hex digits");
        }
        request.kind = Request::Kind::Write;
        std::copy(bytes.begin(), bytes.end(), request.report.begin());
    } else if (verb == "RAISE") {
        if (rest.find(' ') != std::string_view::npos) {
            return Bad("bad-request", "RAISE takes at most one token");
        }
        request.kind = Request::Kind::Raise;
        request.token = rest;
    } else if (verb == "WATCH") {
        if (!rest.empty() || line.size() != verb.size()) {
            return Bad("bad-request", "WATCH takes nothing");
        }
        request.kind = Request::Kind::Watch;
    } else {
        return Bad("unknown", "requests are HELLO, WRITE, RAISE and WATCH");
    }
    return request;
}

std::string OkLine(std::string_view text) {
    return text.empty() ? std::string("OK\n") : "OK " + std::string(text) + '\n';
}

std::string ErrLine(std::string_view code, std::string_view text) {
    std::string line = "ERR " + std::string(code) + ' ' + std::string(text);
    for (char& c : line) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    if (line.size() > kMaxLine - 1) line.resize(kMaxLine - 1);
    return line + '\n';
}

std::string InputLine(const std::uint8_t* report, std::size_t size) {
    // What fits in a line; the board's reports are far shorter.
    const std::size_t fits = (kMaxLine - sizeof("INPUT ")) / 2;
    return "INPUT " + HexOf(report, std::min(size, fits)) + '\n';
}

std::string HelloLine() {
    return "HELLO " + std::to_string(kProtocolVersion) + '\n';
}

std::string WriteLine(const board::ControlReport::Bytes& report) {
    return "WRITE " + HexOf(report.data(), report.size()) + '\n';
}

std::string RaiseLine(std::string_view token) {
    return token.empty() ? std::string("RAISE\n") : "RAISE " + std::string(token) + '\n';
}

std::string WatchLine() {
    return "WATCH\n";
}

void LineSplitter::Feed(const char* data, std::size_t size, std::vector<Line>& lines) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (!skipping_) lines.push_back({false, std::move(buffer_)});
            buffer_.clear();
            skipping_ = false;
            continue;
        }
        if (skipping_) continue;
        if (c < 0x20 || c > 0x7E) {
            lines.push_back({true, "bad-request not printable ASCII"});
            buffer_.clear();
            skipping_ = true;
        } else if (buffer_.size() + 1 >= kMaxLine) {
            lines.push_back({true, "too-long lines are at most 256 bytes"});
            buffer_.clear();
            skipping_ = true;
        } else {
            buffer_ += c;
        }
    }
}

}  // namespace endpoint
