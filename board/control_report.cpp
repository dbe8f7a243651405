// SPDX-License-Identifier: MIT
#include "control_report.h"

namespace board {

namespace {
// Packs board settings into a fixed byte array and unpacks them again, using shifts so that the
// layout does not depend on the host's byte order. SetLed goes through LedMask and SetLedMask,
// which leaves the other LED bits as they were.
constexpr std::size_t kControlByteOffset = 1;
constexpr std::size_t kLedMaskOffset = 2;
}  // namespace

std::size_t ControlReport::LevelOffset(Channel channel) {
    switch (channel) {
        case Channel::Red:
            return 6;
        case Channel::Green:
            return 7;
        case Channel::Blue:
            return 8;
        case Channel::Intensity:
            return 9;
    }
    // Reached only by a value outside the enum; the index still stays within the array.
    return 9;
}

void ControlReport::SetLevel(Channel channel, int value) {
    bytes_[LevelOffset(channel)] = static_cast<std::uint8_t>(value & 0xFF);
}

void ControlReport::SetLed(int n, bool lit) {
    // The unsigned remainder keeps the shift within 0 to 31: 33 selects bit 1.
    const std::uint32_t bit = std::uint32_t{1} << (static_cast<unsigned>(n) % 32U);
    const std::uint32_t mask = LedMask();
    SetLedMask(lit ? (mask | bit) : (mask & ~bit));
}

void ControlReport::SetMode(int mode) {
    bytes_[kControlByteOffset] = static_cast<std::uint8_t>(mode & 0xFF);
}

void ControlReport::SetSpeed(int speed) {
    // Speed 5 becomes 20, and with mode 2 the byte is 22. Only six bits fit, so 64 becomes 0.
    const unsigned shifted = (static_cast<unsigned>(speed) << 2) & 0xFFU;
    bytes_[kControlByteOffset] =
        static_cast<std::uint8_t>((bytes_[kControlByteOffset] & 0x03U) | shifted);
}

void ControlReport::SetLedMask(std::uint32_t mask) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes_[kLedMaskOffset + i] = static_cast<std::uint8_t>((mask >> (8 * i)) & 0xFFU);
    }
}

std::uint32_t ControlReport::LedMask() const {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        mask |= std::uint32_t{bytes_[kLedMaskOffset + i]} << (8 * i);
    }
    return mask;
}

std::optional<SwitchState> DecodeSwitchReport(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    return data[0] == 0 ? SwitchState::Pressed : SwitchState::NotPressed;
}

}  // namespace board
