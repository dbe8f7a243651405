// SPDX-License-Identifier: MIT
// The values on rgb-led-ctl's command line that no library knows: numbers as people write
// them, LED sets, hex bytes. Each parser says what is wrong in a message for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

/// A whole number from 0 to @p max, in decimal ("255", "007" is 7) or in hexadecimal after
/// "0x" ("0xFF"). No sign, no spaces.
std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t max);

/// A 16-bit USB ID in hexadecimal, with or without "0x" ("1fc9", "0x1FC9").
std::optional<std::uint16_t> ParseUsbId(const std::string& text);

/// A set of LEDs as a mask (bit n = LED n): "all", "none", a list of LEDs and ranges such as
/// "0-7,16,31", or a mask in hexadecimal after "0x" such as "0x0000FFFF". Sets @p error and
/// returns nothing when @p text is none of these.
std::optional<std::uint32_t> ParseLedList(const std::string& text, std::string& error);

/// Bytes in hexadecimal, from one or more words: "00", "ff", "0x1f", "0", or runs such as
/// "0000ffff"; ',' and ':' separate bytes too. Sets @p error and returns nothing on anything
/// else.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::vector<std::string>& words,
                                                       std::string& error);

/// A time in seconds, such as "5" or "0.5", from 0 to @p max_seconds; in milliseconds,
/// rounded up.
std::optional<std::int64_t> ParseSecondsAsMilliseconds(const std::string& text, double max_seconds);

/// The bytes as two-digit lower-case hex separated by spaces ("00 00 ff").
std::string HexText(const std::uint8_t* data, std::size_t size);

/// @p text with ASCII letters in lower case: the command line's words are read in any case.
std::string Lower(std::string text);

/// A red, green and blue level, 0-255 each.
struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// A colour --color knows by name.
struct NamedColor {
    const char* name;
    Rgb rgb;
};

/// The colour names, in the order --help lists them.
const std::vector<NamedColor>& ColorNames();

/// A colour: one of ColorNames(), "RRGGBB" or "#RRGGBB", in any case ("Orange", "FF8000",
/// "#ff8000").
std::optional<Rgb> ParseColor(const std::string& text);

}  // namespace ctl
