// SPDX-License-Identifier: MIT
#include "report_descriptor.h"

namespace virtual_board {

std::vector<std::uint8_t> BuildReportDescriptor(std::size_t input_length) {
    const auto input_count = static_cast<std::uint8_t>(input_length);
    const auto output_count = static_cast<std::uint8_t>(kOutputDataLength);
    return {
        0x06, 0x00,         0xFF,  // Usage Page (Vendor Defined 0xFF00)
        0x09, 0x01,                // Usage (0x01)
        0xA1, 0x01,                // Collection (Application)
        0x15, 0x00,                //   Logical Minimum (0)
        0x26, 0xFF,         0x00,  //   Logical Maximum (255)
        0x75, 0x08,                //   Report Size (8)
        0x09, 0x02,                //   Usage (0x02): switch state and spare bytes
        0x95, input_count,         //   Report Count (input length)
        0x81, 0x02,                //   Input (Data, Variable, Absolute)
        0x09, 0x03,                //   Usage (0x03): control report
        0x95, output_count,        //   Report Count (9)
        0x91, 0x02,                //   Output (Data, Variable, Absolute)
        0xC0,                      // End Collection
    };
}

}  // namespace virtual_board
