// SPDX-License-Identifier: MIT
#include "value_parsing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ctl {
namespace {

bool StartsWithHexPrefix(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Parses all of [first, last) in @p base; nothing for an empty or partly numeric text.
std::optional<std::uint64_t> Digits(const char* first, const char* last, int base) {
    if (first == last) return std::nullopt;
    for (const char* p = first; p != last; ++p) {
        if (!(base == 16 ? IsHexDigit(*p) : (*p >= '0' && *p <= '9'))) return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc{} || end != last) return std::nullopt;
    return value;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

constexpr int kLedCount = 32;

}  // namespace

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t max) {
    const bool hex = StartsWithHexPrefix(text);
    const char* first = text.data() + (hex ? 2 : 0);
    const auto value = Digits(first, text.data() + text.size(), hex ? 16 : 10);
    if (!value || *value > max) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint16_t> ParseUsbId(const std::string& text) {
    const char* first = text.data() + (StartsWithHexPrefix(text) ? 2 : 0);
    const auto value = Digits(first, text.data() + text.size(), 16);
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> ParseLedList(const std::string& text, std::string& error) {
    const std::string list = Lower(Trimmed(text));
    if (list == "all") return 0xFFFFFFFFu;
    if (list == "none") return 0u;
    if (StartsWithHexPrefix(list)) {
        const std::size_t digits = list.size() - 2;
        const auto mask = Digits(list.data() + 2, list.data() + list.size(), 16);
        if (!mask || digits > 8) {
            error = "'" + text + "' is not a mask of 1 to 8 hex digits such as 0x0000FFFF";
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*mask);
    }
    std::uint32_t mask = 0;
    for (const std::string& raw_item : Split(list, ",")) {
        const std::string item = Trimmed(raw_item);
        const std::size_t dash = item.find('-');
        const std::string low_text = item.substr(0, dash);
        const std::string high_text = dash == std::string::npos ? low_text : item.substr(dash + 1);
        const auto low = Digits(low_text.data(), low_text.data() + low_text.size(), 10);
        const auto high = Digits(high_text.data(), high_text.data() + high_text.size(), 10);
        if (!low || !high) {
            error = "'" + text + "' is not an LED set: use all, none, a list such as 0-7,16,31 " +
                    "or a mask such as 0x0000FFFF";
            return std::nullopt;
        }
        if (*low >= kLedCount || *high >= kLedCount) {
            error = "LED " + std::to_string(std::max(*low, *high)) +
                    " does not exist: the LEDs are 0 to 31";
            return std::nullopt;
        }
        if (*low > *high) {
            error = "the range '" + item + "' runs backwards: write " + high_text + "-" + low_text;
            return std::nullopt;
        }
        for (std::uint64_t n = *low; n <= *high; ++n) mask |= std::uint32_t{1} << n;
    }
    return mask;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::vector<std::string>& words,
                                                       std::string& error) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& word : words) {
        for (const std::string& part : Split(word, ",: \t")) {
            if (part.empty()) continue;
            const bool prefixed = StartsWithHexPrefix(part);
            const std::string digits = part.substr(prefixed ? 2 : 0);
            const bool one_byte = digits.size() == 1 || digits.size() == 2;
            const bool run = !prefixed && digits.size() > 2 && digits.size() % 2 == 0;
            const bool all_hex = std::all_of(digits.begin(), digits.end(), IsHexDigit);
            if (!all_hex || !(one_byte || run)) {
                error = "'" + part + "' is not hex bytes (such as 00, 0xff or 00ff10)";
                return std::nullopt;
            }
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                const std::size_t length = one_byte ? digits.size() : 2;
                bytes.push_back(static_cast<std::uint8_t>(
                    *Digits(digits.data() + i, digits.data() + i + length, 16)));
            }
        }
    }
    return bytes;
}

std::optional<std::int64_t> ParseSecondsAsMilliseconds(const std::string& text,
                                                       double max_seconds) {
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    if (!plain) return std::nullopt;
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size() || !(seconds <= max_seconds)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::ceil(seconds * 1000.0));
}

std::string HexText(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        if (i > 0) text += ' ';
        text += digits;
    }
    return text;
}

const std::vector<NamedColor>& ColorNames() {
    static const std::vector<NamedColor> names{
        {"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
        {"green", {0, 255, 0}},    {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
        {"cyan", {0, 255, 255}},   {"magenta", {255, 0, 255}}, {"orange", {255, 128, 0}},
        {"purple", {128, 0, 255}},
    };
    return names;
}

std::optional<Rgb> ParseColor(const std::string& text) {
    const std::string word = Lower(text);
    for (const NamedColor& named : ColorNames()) {
        if (word == named.name) return named.rgb;
    }
    const std::string digits = !word.empty() && word[0] == '#' ? word.substr(1) : word;
    if (digits.size() != 6) return std::nullopt;
    const auto value = Digits(digits.data(), digits.data() + digits.size(), 16);
    if (!value) return std::nullopt;
    return Rgb{static_cast<std::uint8_t>(*value >> 16), static_cast<std::uint8_t>(*value >> 8),
               static_cast<std::uint8_t>(*value)};
}

}  // namespace ctl
