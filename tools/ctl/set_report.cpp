// SPDX-License-Identifier: MIT
#include "set_report.h"

#include <utility>

#include "board/board_model.h"

namespace ctl {

board::ControlReport BuildSetReport(const ReportSettings& settings) {
    board::ControlReport report = board::StartupReport();
    if (settings.leds) {
        for (int n = 0; n < 32; ++n) {
            const bool lit = (*settings.leds >> n) & 1U;
            if (lit != static_cast<bool>((report.LedMask() >> n) & 1U)) report.SetLed(n, lit);
        }
    }
    auto over_color = [&settings](const std::optional<int>& level, std::uint8_t Rgb::* channel) {
        if (level || !settings.color) return level;
        return std::optional<int>((*settings.color).*channel);
    };
    const std::pair<board::Channel, std::optional<int>> levels[] = {
        {board::Channel::Red, over_color(settings.red, &Rgb::red)},
        {board::Channel::Green, over_color(settings.green, &Rgb::green)},
        {board::Channel::Blue, over_color(settings.blue, &Rgb::blue)},
        {board::Channel::Intensity, settings.intensity},
    };
    for (const auto& [channel, value] : levels) {
        if (value) report.SetLevel(channel, *value);
    }
    if (settings.mode) report.SetMode(*settings.mode);
    if (settings.speed) report.SetSpeed(*settings.speed);
    return report;
}

}  // namespace ctl
