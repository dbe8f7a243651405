// SPDX-License-Identifier: MIT
// What `set` and `raw` print of the report they write (or, with --dry-run, would write).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

/// The 10 bytes of @p report as text ("00 00 ff ..."), or with @p json as one JSON object:
/// {"bytes":"00 00 ff ...","report_id":0,"mode":0,"speed":0,"leds":[0,1,...],"red":0,
///  "green":0,"blue":0,"intensity":0}, with "device":PATH after "bytes" when @p device is
/// not empty (the board it was written to). mode is 0 manual, 1 sequence 1, 2 sequence 2 (3
/// only from raw); leds lists the lit LEDs.
std::string ReportText(const std::vector<std::uint8_t>& report, bool json,
                       const std::string& device = {});

}  // namespace ctl
