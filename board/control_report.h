// SPDX-License-Identifier: MIT
// The board's output report (ControlReport) and the decoding of its input report (SwitchReport).
// Plain data: no knowledge of windows or of the HID controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "board_model.h"

namespace board {

/// The four level channels of the report.
enum class Channel { Red, Green, Blue, Intensity };

/// The 10-byte HID output report that records the wanted board state.
///
/// Wire layout (multi-byte fields little-endian):
///   0 ReportID | 1 ControlByte (bits 0-1 Mode, bits 2-7 Speed) | 2..5 LedMask |
///   6 Red | 7 Green | 8 Blue | 9 Intensity
///
/// A default-constructed report is all zeroes. Every operation changes only the bits it names.
class ControlReport {
public:
    static constexpr std::size_t kSize = kReportSize;
    using Bytes = std::array<std::uint8_t, kSize>;

    /// Sets the channel's byte to the low 8 bits of @p value.
    void SetLevel(Channel channel, int value);
    /// Sets (lit) or clears bit (n mod 32) of LedMask.
    void SetLed(int n, bool lit);
    /// Replaces the whole ControlByte with @p mode: Speed reads 0 afterwards.
    void SetMode(int mode);
    /// Puts the low 6 bits of @p speed into bits 2-7 of ControlByte, keeping Mode in bits 0-1:
    /// `control = (control & 0x03) | ((speed << 2) & 0xFF)`.
    void SetSpeed(int speed);
    void SetLedMask(std::uint32_t mask);
    void SetReportID(std::uint8_t id) { bytes_[0] = id; }

    std::uint8_t ControlByte() const { return bytes_[1]; }
    int Mode() const { return bytes_[1] & 0x03; }
    int Speed() const { return bytes_[1] >> 2; }
    std::uint32_t LedMask() const;
    std::uint8_t Level(Channel channel) const { return bytes_[LevelOffset(channel)]; }

    /// The 10 bytes in wire order, for writing.
    const Bytes& bytes() const { return bytes_; }

private:
    static std::size_t LevelOffset(Channel channel);

    Bytes bytes_{};
};

/// State of switch SW5 as one input report tells it.
enum class SwitchState { Pressed, NotPressed };

/// Decodes a SwitchReport from its data bytes (the bytes after the report ID).
/// Returns Pressed when Data[0] is 0, NotPressed for any other value, and nothing when the
/// report carries no data byte at all (such a report cannot say the switch is pressed).
std::optional<SwitchState> DecodeSwitchReport(const std::uint8_t* data, std::size_t size);

}  // namespace board
