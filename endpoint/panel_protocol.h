// SPDX-License-Identifier: MIT
// The panel's protocol, version 1: lines of printable ASCII ending in LF, at most kMaxLine bytes
// with the LF. A client says HELLO first, then WRITE, RAISE or WATCH; the panel answers each
// line with one line, OK ... or ERR <code> <text>, and sends watchers INPUT <hex> lines.
// docs/panel-protocol.md describes it for people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/control_report.h"

namespace endpoint {

inline constexpr int kProtocolVersion = 1;
/// The longest line either side sends, its LF included.
inline constexpr std::size_t kMaxLine = 256;

/// One request line, read.
struct Request {
    enum class Kind { Hello, Write, Raise, Watch, Bad };
    Kind kind = Kind::Bad;
    int version = 0;                       ///< Hello: the version the client speaks
    board::ControlReport::Bytes report{};  ///< Write: the 10 bytes
    std::string token;                     ///< Raise: the desktop's activation token, or empty
    std::string error;                     ///< Bad: "<code> <text>", as ERR carries it
};

/// Reads @p line (without its LF).
Request ParseRequest(std::string_view line);

/// The answer lines, each ending in LF.
std::string OkLine(std::string_view text = {});
std::string ErrLine(std::string_view code, std::string_view text);
std::string InputLine(const std::uint8_t* report, std::size_t size);
std::string HelloLine();
std::string WriteLine(const board::ControlReport::Bytes& report);
std::string RaiseLine(std::string_view token);
std::string WatchLine();

/// Upper-case hex digits of @p size bytes.
std::string HexOf(const std::uint8_t* bytes, std::size_t size);
/// The bytes of hex text @p text (either case); false if it is not an even number of hex digits.
bool BytesOfHex(std::string_view text, std::vector<std::uint8_t>& bytes);
/// Whether @p text is all printable ASCII (space to tilde), so that it may go into a line.
bool Printable(std::string_view text);

/// Cuts a byte stream into lines. A line longer than kMaxLine, or one holding a byte that is not
/// printable ASCII, comes out as a Bad line (once per line) and its bytes are dropped up to the
/// next LF: the buffer never holds more than kMaxLine bytes.
class LineSplitter {
public:
    struct Line {
        bool bad = false;  ///< too long or not printable ASCII
        std::string text;  ///< without the LF; for a bad line, "<code> <text>"
    };
    /// Takes @p size more bytes; appends the lines they end to @p lines.
    void Feed(const char* data, std::size_t size, std::vector<Line>& lines);
    /// Bytes of an unfinished line held.
    std::size_t Pending() const { return buffer_.size(); }

private:
    std::string buffer_;
    bool skipping_ = false;  ///< in a line already reported bad, up to its LF
};

}  // namespace endpoint
