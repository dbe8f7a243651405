// SPDX-License-Identifier: MIT
#include "report_text.h"

#include <nlohmann/json.hpp>

#include "board/board_model.h"
#include "value_parsing.h"

namespace ctl {

std::string ReportText(const std::vector<std::uint8_t>& report, bool json,
                       const std::string& device) {
    std::string bytes = HexText(report.data(), report.size());
    if (!json || report.size() != board::kReportSize) return bytes;
    nlohmann::ordered_json object;
    object["bytes"] = bytes;
    if (!device.empty()) object["device"] = device;
    object["report_id"] = report[0];
    object["mode"] = report[1] & 0x03;
    object["speed"] = report[1] >> 2;
    nlohmann::ordered_json leds = nlohmann::ordered_json::array();
    for (int n = 0; n < 32; ++n) {
        if ((report[2 + n / 8] >> (n % 8)) & 1U) leds.push_back(n);
    }
    object["leds"] = leds;
    object["red"] = report[6];
    object["green"] = report[7];
    object["blue"] = report[8];
    object["intensity"] = report[9];
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ctl
