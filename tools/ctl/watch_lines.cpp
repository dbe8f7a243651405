// SPDX-License-Identifier: MIT
#include "watch_lines.h"

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "board/control_report.h"
#include "local_time.h"
#include "value_parsing.h"

namespace ctl {

std::string TimeText(WallClock::time_point time) {
    const std::time_t seconds = WallClock::to_time_t(time);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            time - WallClock::from_time_t(seconds))
                            .count();
    const LocalTime local = LocalTimeOf(seconds);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local.fields);
    const long offset_minutes = std::labs(local.utc_offset_seconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis),
                  local.utc_offset_seconds < 0 ? '-' : '+', offset_minutes / 60,
                  offset_minutes % 60);
    return text;
}

std::string ReportLine(WallClock::time_point time, const std::vector<std::uint8_t>& report,
                       bool json) {
    const std::optional<board::SwitchState> state =
        report.empty() ? std::nullopt
                       : board::DecodeSwitchReport(report.data() + 1, report.size() - 1);
    const bool known = state.has_value();
    const bool pressed =
        state.value_or(board::SwitchState::NotPressed) == board::SwitchState::Pressed;
    const char* state_text = !known ? "unknown" : pressed ? "pressed" : "not pressed";
    const std::string bytes = HexText(report.data(), report.size());
    if (!json) return TimeText(time) + " SW5 " + state_text + " " + bytes;

    nlohmann::ordered_json line;
    line["time"] = TimeText(time);
    line["event"] = "report";
    line["switch"] = known ? nlohmann::ordered_json(state_text) : nlohmann::ordered_json();
    line["pressed"] = known ? nlohmann::ordered_json(pressed) : nlohmann::ordered_json();
    line["bytes"] = bytes;
    return line.dump();
}

std::string EventLine(WallClock::time_point time, const std::string& event, bool json) {
    if (!json) return TimeText(time) + " " + event;
    nlohmann::ordered_json line;
    line["time"] = TimeText(time);
    line["event"] = event;
    return line.dump();
}

}  // namespace ctl
