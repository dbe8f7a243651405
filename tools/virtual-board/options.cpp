// SPDX-License-Identifier: MIT
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>

#include "report_descriptor.h"

namespace virtual_board {

namespace {

constexpr const char* kDescription =
    R"(Creates an RGB LED demo board (USB HID 1FC9:0003) and shows what the control panel sends
to it: through Linux uhid, or with --usb as a real USB device (a configfs HID gadget on a USB
device controller such as dummy_hcd's, which needs root and
'sudo modprobe -a dummy_hcd libcomposite usb_f_hid').)";

constexpr const char* kFooter = R"(
In a terminal: a live view of the last report received.
  space  press/release switch SW5     u  unplug/replug     q  quit (unplugs)

Non-interactive (with --script, or when standard input is not a terminal): one command a line
on standard input (or the --commands file): plug, unplug, press, release, quit; and with --usb
stall (stop taking output reports, so that the host's writes wait), resume, slow MS (take one
report every MS milliseconds); without --usb get-report answer|refuse (answer the host's
GET_REPORT requests with the last input report sent, or refuse them). Standard output gets
one line per event: plugged, unplugged, opened, closed, pressed, released, stalled, resumed,
slow MS, get-report answer|refuse, "report <hex bytes>" for every output report received,
report ID 0 first, and for every GET_REPORT request "get-report answered <hex bytes>" or
"get-report refused". With --timestamps every line starts with the CLOCK_MONOTONIC time in
nanoseconds at which its event happened: for a command, when it began; for a report, when the
board woke up to read it.
  flood RATE COUNT [random|pressed|released]
                    COUNT input reports at RATE a second, the switch state pseudo-random or
                    the same in all, each numbered in bytes 1-3; ends with
                    "flooded N in MS ms, last pressed" (or released)
  bounce COUNT MS   COUNT switch changes spread over MS milliseconds, pressed first; ends
                    with "bounced N in MS ms, last ..."
A run of at most one report a millisecond goes at a full-speed USB board's pace: never two
reports less than a millisecond apart, late ones following one a millisecond. Faster runs
go as fast as asked.
Both go on while further commands are read, and are sent to their end before the session ends
at the end of input.)";

std::uint16_t ParseId(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0' || text[0] == '-' || text[0] == '+' || value > 0xFFFF) {
        throw CLI::ValidationError(option,
                                   "takes a hexadecimal ID from 0 to ffff, not '" + text + "'");
    }
    return static_cast<std::uint16_t>(value);
}

/// The command line's definition, writing into @p options.
std::unique_ptr<CLI::App> MakeApp(Options& options) {
    auto app = std::make_unique<CLI::App>(kDescription, "rgb-led-virtual-board");
    app->footer(kFooter);
    app->set_version_flag("--version", VersionLine(), "print the version and exit");
    app->get_formatter()->column_width(24);
    app->add_option_function<std::string>(
           "--vid",
           [&options](const std::string& v) { options.identity.vendor_id = ParseId("--vid", v); },
           "vendor ID, hexadecimal (default 1fc9)")
        ->option_text("HEX");
    app->add_option_function<std::string>(
           "--pid",
           [&options](const std::string& v) { options.identity.product_id = ParseId("--pid", v); },
           "product ID, hexadecimal (default 0003)")
        ->option_text("HEX");
    app->add_option("--input-length", options.identity.input_length,
                    "length of the input report, declared and sent (default 8)")
        ->check(CLI::Range(std::size_t{1}, kMaxInputLength))
        ->option_text("N");
    app->add_option("--name", options.identity.name, "device name (the USB product string)");
    app->add_option("--manufacturer", options.identity.manufacturer,
                    "USB manufacturer string (default rgb-led-virtual-board)");
    app->add_option("--serial", options.identity.serial, "serial number (default 0001)");
    app->add_flag("--script", options.script, "non-interactive mode even on a terminal");
    app->add_option("--commands", options.commands_path,
                    "read commands from PATH (a file or a FIFO) instead of standard input")
        ->option_text("PATH");
    app->add_flag("--unplugged", options.start_unplugged,
                  "start unplugged (wait for 'plug' or the u key)");
    app->add_flag("--timestamps", options.timestamps,
                  "script mode: each line starts with its event's CLOCK_MONOTONIC time in ns");
    app->add_option("--get-report", options.get_report,
                    "answer GET_REPORT with the last input report (uhid's default) or refuse it")
        ->check(CLI::IsMember({"answer", "refuse"}))
        ->option_text("answer|refuse");
    auto* usb = app->add_flag("--usb", options.usb,
                              "a USB HID gadget instead of a uhid device (needs root)")
                    ->option_text(" ");
    app->add_option("--udc", options.udc,
                    "with --usb: the device controller to bind to (default: the first free)")
        ->option_text("NAME")
        ->needs(usb);
    app->add_option("--uhid", options.uhid_path, "uhid device (default /dev/uhid)")
        ->option_text("PATH")
        ->excludes(usb);
    return app;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    auto app = MakeApp(options);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        options.help = true;
    } catch (const CLI::CallForVersion&) {
        options.version = true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    if (!options.commands_path.empty()) options.script = true;
    return options;
}

std::string VersionLine() {
    return std::string("rgb-led-virtual-board ") + RGB_LED_VERSION;
}

std::string UsageText() {
    Options ignored;
    return MakeApp(ignored)->help();
}

}  // namespace virtual_board
