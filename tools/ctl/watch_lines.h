// SPDX-License-Identifier: MIT
// The lines `rgb-led-ctl watch` prints, as text or as JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

using WallClock = std::chrono::system_clock;

/// Local time as ISO 8601 with milliseconds and the UTC offset: 2026-12-22T09:40:01.123+01:00.
std::string TimeText(WallClock::time_point time);

/// One input report, report ID first:
///   text: "<time> SW5 pressed 00 00 ..." (or "SW5 not pressed"; "SW5 unknown" for a report
///         without data bytes);
///   JSON: {"time":..., "event":"report", "switch":"pressed"|"not pressed"|null,
///          "pressed":true|false|null, "bytes":"00 00 ..."}.
std::string ReportLine(WallClock::time_point time, const std::vector<std::uint8_t>& report,
                       bool json);

/// "attached" or "detached": "<time> attached", or {"time":..., "event":"attached"}.
std::string EventLine(WallClock::time_point time, const std::string& event, bool json);

}  // namespace ctl
