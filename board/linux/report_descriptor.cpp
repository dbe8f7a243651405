// SPDX-License-Identifier: MIT
#include "report_descriptor.h"

#include <algorithm>
#include <limits>
#include <map>

namespace board {
namespace {

// Decodes a HID report descriptor to tell whether reports carry IDs and how long the largest input
// report is. ForEachShortItem cuts the bytes into items and hands each short one to a visitor, and
// both public functions are such visitors. The length calculation tracks the current global
// values, saves and restores them on push and pop, and adds up bits per report ID at each Input
// item. The enumerators equal the two type bits of an item's prefix, so the walk casts those bits
// directly.
enum class ItemType { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint8_t kMainInput = 0x8;
constexpr std::uint8_t kGlobalReportSize = 0x7;
constexpr std::uint8_t kGlobalReportId = 0x8;
constexpr std::uint8_t kGlobalReportCount = 0x9;
constexpr std::uint8_t kGlobalPush = 0xA;
constexpr std::uint8_t kGlobalPop = 0xB;

/// One short item: its type, tag and unsigned little-endian data.
struct Item {
    ItemType type;
    std::uint8_t tag;
    std::uint32_t data;
};

/// Walks the short items of a descriptor, skipping long items; stops at the first item that
/// runs past the end.
template <typename Visit>
void ForEachShortItem(const std::vector<std::uint8_t>& bytes, Visit visit) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::uint8_t prefix = bytes[pos];
        if (prefix == kLongItemPrefix) {
            // Long item: prefix, data size, long tag, then the data.
            if (bytes.size() - pos < 3) return;
            const std::size_t data_size = bytes[pos + 1];
            // Comparing with what is left, rather than adding to pos, cannot overflow; the check
            // above ensures that at least 3 bytes remain.
            if (bytes.size() - pos - 3 < data_size) return;
            pos += 3 + data_size;
            continue;
        }
        const std::size_t size_code = prefix & 0x03;
        // Codes 0 to 2 are the byte count itself, while code 3 stands for four bytes.
        const std::size_t data_size = size_code == 3 ? 4 : size_code;
        if (bytes.size() - pos - 1 < data_size) return;
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < data_size; ++i) {
            data |= static_cast<std::uint32_t>(bytes[pos + 1 + i]) << (8 * i);
        }
        // For example, 96 E8 03 has size code 2, type 1 (global) and tag 9 (report count), with
        // data 0xE8 | 0x03 << 8 = 1000.
        visit(Item{static_cast<ItemType>((prefix >> 2) & 0x03),
                   static_cast<std::uint8_t>(prefix >> 4), data});
        pos += 1 + data_size;
    }
}

/// The global items that shape an input report.
struct GlobalState {
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    std::uint32_t report_id = 0;
};

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

bool UsesReportIds(const std::vector<std::uint8_t>& descriptor) {
    bool found = false;
    ForEachShortItem(descriptor, [&](const Item& item) {
        found = found || (item.type == ItemType::kGlobal && item.tag == kGlobalReportId);
    });
    return found;
}

std::size_t LargestInputReportLength(const std::vector<std::uint8_t>& descriptor) {
    GlobalState state;
    std::vector<GlobalState> stack;
    std::map<std::uint32_t, std::uint64_t> input_bits_by_id;
    ForEachShortItem(descriptor, [&](const Item& item) {
        if (item.type == ItemType::kMain && item.tag == kMainInput) {
            // Input items with the same ID add up even when others stand between them; unnumbered
            // reports all gather under ID 0.
            auto& bits = input_bits_by_id[state.report_id];
            // Widening before the multiplication matters: two 32-bit factors always fit in 64
            // bits, and only the running sum can saturate.
            bits = SaturatingAdd(bits, std::uint64_t{state.report_size} * state.report_count);
            return;
        }
        if (item.type != ItemType::kGlobal) return;
        switch (item.tag) {
            case kGlobalReportSize:
                state.report_size = item.data;
                break;
            case kGlobalReportCount:
                state.report_count = item.data;
                break;
            case kGlobalReportId:
                state.report_id = item.data;
                break;
            case kGlobalPush:
                stack.push_back(state);
                break;
            case kGlobalPop:
                // A pop without a matching push leaves the current values as they are.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
        }
    });
    // Only a descriptor without Input items gives 0; one whose Input items add up to no bits still
    // gives 1, for the ID byte.
    if (input_bits_by_id.empty()) return 0;
    std::uint64_t largest_bits = 0;
    for (const auto& [id, bits] : input_bits_by_id) largest_bits = std::max(largest_bits, bits);
    // Rounds up without first adding 7, which would wrap on a saturated total. 12 bits give 1 + 1
    // = 2 bytes, so 3 are returned with the ID byte.
    const std::uint64_t bytes = largest_bits / 8 + (largest_bits % 8 != 0 ? 1 : 0);
    return static_cast<std::size_t>(SaturatingAdd(bytes, 1));
}

}  // namespace board
