// SPDX-License-Identifier: MIT
#include "options.h"

#include <cstdlib>

#include "report_descriptor.h"

namespace virtual_board {

namespace {

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, base);
    return *end == '\0' && text[0] != '-' && value <= max;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        unsigned long number = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--script") {
            options.script = true;
        } else if (arg == "--unplugged") {
            options.start_unplugged = true;
        } else if (arg == "--vid" || arg == "--pid") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            if (!ParseNumber(*v, 16, 0xFFFF, number)) {
                error = arg + " takes a hexadecimal ID from 0 to ffff, not '" + *v + "'";
                return std::nullopt;
            }
            (arg == "--vid" ? options.identity.vendor_id : options.identity.product_id) =
                static_cast<std::uint16_t>(number);
        } else if (arg == "--input-length") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            if (!ParseNumber(*v, 10, kMaxInputLength, number) || number == 0) {
                error = "--input-length takes a byte count from 1 to " +
                        std::to_string(kMaxInputLength) + ", not '" + *v + "'";
                return std::nullopt;
            }
            options.identity.input_length = number;
        } else if (arg == "--name") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            options.identity.name = *v;
        } else if (arg == "--commands") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            options.commands_path = *v;
            options.script = true;
        } else if (arg == "--uhid") {
            const std::string* v = value();
            if (!v) return std::nullopt;
            options.uhid_path = *v;
        } else {
            error = "unknown argument '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

std::string UsageText() {
    return R"(Usage: rgb-led-virtual-board [options]
Creates an RGB LED demo board (USB HID 1FC9:0003) through Linux uhid and shows what the
control panel sends to it.

In a terminal: a live view of the last report received.
  space  press/release switch SW5     u  unplug/replug     q  quit (unplugs)

Non-interactive (with --script, or when standard input is not a terminal): one command a line
on standard input (or the --commands file): plug, unplug, press, release, quit.
Standard output gets one line per event: plugged, unplugged, opened, closed, pressed,
released, and "report <hex bytes>" for every output report received.

Options:
  --vid HEX            vendor ID (default 1fc9)
  --pid HEX            product ID (default 0003)
  --input-length N     length of the input report, declared and sent (default 8)
  --name TEXT          device name
  --script             non-interactive mode even on a terminal
  --commands PATH      read commands from PATH (e.g. a FIFO) instead of standard input
  --unplugged          start unplugged (wait for 'plug' or the u key)
  --uhid PATH          uhid device (default /dev/uhid)
  -h, --help           this text
)";
}

}  // namespace virtual_board
