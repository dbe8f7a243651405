// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "console.h"
#include "exit_status.h"
#include "system_help.h"
#include "value_parsing.h"

namespace ctl {
namespace {

constexpr double kMaxWaitSeconds = 1e6;

constexpr const char* kCommandNames[] = {"list", "set", "raw", "watch"};
/// The options before the command that take a value as the next word.
constexpr const char* kValueOptions[] = {"--device", "--serial", "--vid", "--pid", "--wait"};

bool IsCommandName(const std::string& word) {
    return std::find_if(std::begin(kCommandNames), std::end(kCommandNames),
                        [&word](const char* name) { return word == name; }) !=
           std::end(kCommandNames);
}

/// Edit distance, for "did you mean".
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

/// "; did you mean 'list'?" for the nearest of @p names within two edits, or "".
std::string NearestOf(const std::string& word, const std::vector<std::string>& names) {
    const std::string* best = nullptr;
    std::size_t best_distance = 3;
    for (const std::string& name : names) {
        const std::size_t d = Distance(Lower(word), name);
        if (d < best_distance && d < std::max<std::size_t>(name.size(), 2)) {
            best = &name;
            best_distance = d;
        }
    }
    return best ? "; did you mean '" + *best + "'?" : std::string();
}

/// Where the first word is that is neither an option nor an option's value, before the
/// command; or nothing.
std::optional<std::size_t> CommandWordAt(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") return i + 1 < args.size() ? std::optional(i + 1) : std::nullopt;
        if (word.empty() || word[0] != '-') return i;
        const bool takes_next = std::find(std::begin(kValueOptions), std::end(kValueOptions),
                                          word) != std::end(kValueOptions);
        if (takes_next) ++i;
    }
    return std::nullopt;
}

/// Whether --json is among the options (before a "--").
bool WantsJson(const std::vector<std::string>& args) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--json") != end;
}

/// Every long option of @p app and the subcommand given, for "did you mean".
std::vector<std::string> OptionNames(const CLI::App& app, const std::string& command) {
    std::vector<std::string> names;
    auto add = [&names](const CLI::App& from) {
        for (const CLI::Option* option : from.get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
    };
    add(app);
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == command) add(*sub);
    }
    return names;
}

/// The subcommands that have the long option @p name ("--red"), in --help's order.
std::vector<std::string> CommandsWithOption(const CLI::App& app, const std::string& name) {
    std::vector<std::string> commands;
    for (const CLI::App* sub : app.get_subcommands({})) {
        for (const CLI::Option* option : sub->get_options()) {
            const auto& names = option->get_lnames();
            if (std::find(names.begin(), names.end(), name.substr(2)) != names.end()) {
                commands.push_back(sub->get_name());
                break;
            }
        }
    }
    return commands;
}

/// "a, b or c".
std::string OneOf(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return text;
}

/// Whether @p option is one of the top-level options that take no value.
bool IsTopLevelFlag(const CLI::App& app, const std::string& option) {
    const CLI::Option* found = app.get_option_no_throw(option);
    return found != nullptr && found->get_expected_max() == 0;
}

/// With no command given: when @p before, the word before @p stray, is an option of the
/// subcommands only, where it and @p stray go; else "".
std::string OptionBeforeMessage(const CLI::App& app, const std::string& stray,
                                const std::string& before) {
    if (before.size() < 2 || before[0] != '-' || before.find('=') != std::string::npos) return {};
    const std::vector<std::string> owners = CommandsWithOption(app, before);
    if (owners.empty() || app.get_option_no_throw(before) != nullptr) return {};
    if (owners.size() > 1) {
        return before + " is an option of " + OneOf(owners) + " and goes after the command";
    }
    return before + " is an option of " + owners[0] + " and goes after it: rgb-led-ctl " +
           owners[0] + " " + before + " " + stray;
}

/// What to say of @p stray, a word before the command @p command that is no command: a value
/// left over, most likely of the option before it.
std::string StrayValueMessage(const CLI::App& app, const std::string& stray,
                              const std::string& before, const std::string& command) {
    std::string message = "stray value '" + stray + "' before the command '" + command + "'";
    if (before.size() < 2 || before[0] != '-') return message;
    const std::string name = before.substr(0, before.find('='));
    if (IsTopLevelFlag(app, name)) return message + ": " + name + " takes no value";
    const std::vector<std::string> owners = CommandsWithOption(app, name);
    if (owners.empty()) return message;
    if (std::find(owners.begin(), owners.end(), command) != owners.end()) {
        return message + ": " + name + " is an option of " + command +
               " and goes after it: rgb-led-ctl " + command + " " + name + " " + stray;
    }
    return message + ": " + name + " is an option of " + OneOf(owners) + ", not of " + command;
}

/// What to say when words are left over: the first unknown option if there is one, by name.
std::string LeftOverMessage(const CLI::App& app, const std::vector<std::string>& args,
                            const std::string& command, std::optional<std::size_t> command_at) {
    std::vector<std::string> left = app.remaining(true);
    std::string first_option;
    std::string first_word;
    bool option_before_command = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (std::find(left.begin(), left.end(), arg) == left.end()) continue;
        if (first_word.empty()) first_word = arg;
        if (arg.size() > 1 && arg[0] == '-' && first_option.empty()) {
            first_option = arg;
            option_before_command = command_at && i < *command_at;
        }
    }
    if (!first_option.empty()) {
        const std::string name = first_option.substr(0, first_option.find('='));
        const std::vector<std::string> owners = CommandsWithOption(app, name);
        if (!command.empty() && std::find(owners.begin(), owners.end(), command) != owners.end()) {
            // Given, with its value, before the command: the top level has no such option.
            return "'" + name + "' is an option of " + command +
                   " and goes after it: rgb-led-ctl " + command + " " + first_option;
        }
        if (option_before_command || command.empty()) {
            return "unknown option '" + name + "'" + NearestOf(name, OptionNames(app, ""));
        }
        return "unknown option '" + name + "' for " + command +
               NearestOf(name, OptionNames(app, command));
    }
    if (IsCommandName(first_word))
        return "one command at a time: '" + first_word + "' follows '" + command + "'";
    return "unexpected argument '" + first_word + "'";
}

/// The option a CLI11 message is about: the words before its first ": ".
std::string OptionOf(const std::string& message) {
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

/// What to say of a mistake CLI11 found itself, in this program's words; ours (validation
/// errors, thrown by our own checks) pass as they are.
std::string InOurWords(const CLI::ParseError& error, const std::optional<std::string>& command) {
    std::string what = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) return what;
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (!command) return "no command given: list, set, raw or watch (rgb-led-ctl help)";
        if (*command == "raw")
            return "raw needs the report's 10 bytes, such as 00 00 ff ff ff ff 00 00 00 00";
        return *command + " is missing a value it needs";
    }
    const std::string option = OptionOf(what);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !option.empty()) {
        if (what.find("flag override") != std::string::npos) return option + " takes no value";
        if (what.find("At Most") != std::string::npos) return option + " takes fewer values";
        return option + " needs a value after it";
    }
    if (!option.empty()) return option + " cannot be read as given";
    return "the command line cannot be read as given";
}

const SystemHelp& kSystem = ThisSystemHelp();
const std::string& kDevicePath = kSystem.device_path;
const std::string& kDevicePathExample = kSystem.device_path_example;

const char* const kDescription =
    "Drives the RGB LED demo board (USB HID 1FC9:0003) from scripts and test rigs: lists the\n"
    "boards, sets the LEDs, levels, mode and speed, writes raw reports and watches switch SW5.\n"
    "Without --device or --serial it takes the first matching board that opens, as the panel\n"
    "does. rgb-led-ctl help COMMAND (or COMMAND --help) describes a command.";

std::string ExitStatusText() {
    return std::string(
               "Exit status:\n"
               "  0  done\n"
               "  2  usage error: the command line is wrong and nothing was written\n"
               "  3  no matching board (after --wait)") +
           kSystem.no_board_causes +
           "  4  a board was found, but there is no permission to open it. The message says\n" +
           kSystem.no_permission_causes +
           "  5  opening or writing failed; the system's error is printed\n"
           "  6  watch --timeout ran out before --count or --until was met\n"
           "  7  set or raw --fail-if-driven: a panel drives the board; nothing was written\n"
           "With --json every message on standard error is one JSON object a line; the\n"
           "one that ends the command is {\"error\": TEXT, \"exit_status\": N}.\n";
}

const char* const kExamples =
    "Examples:\n"
    "  rgb-led-ctl set --leds 0-7 --red 255 --intensity 255\n"
    "  rgb-led-ctl set --color orange\n"
    "  rgb-led-ctl set --mode seq2 --speed 32\n"
    "  rgb-led-ctl watch --until pressed --timeout 30\n";

const char* const kSetFooter =
    "The report starts from the panel's start-up state (all LEDs lit, every level 0, manual,\n"
    "speed 0) and the options are applied in this order: LEDs, levels, mode, speed. Choosing\n"
    "a mode clears the speed, as it does in the panel, so the speed is applied after the\n"
    "mode whatever the order given: --mode seq1 --speed 40 keeps both.\n"
    "LEDS: all, none, LEDs and ranges such as 0-7,16,31, or a mask such as 0x0000FFFF.\n"
    "COLOR sets red, green and blue at once: RRGGBB or #RRGGBB in hexadecimal (quote the\n"
    "#, which starts a comment in the shell), or one of these names:\n";

const char* const kSetFooterEnd =
    "--red, --green and --blue win over the colour's channel, whatever the order given:\n"
    "--color white --blue 0 is yellow. The intensity is set apart (--intensity): a colour\n"
    "or level given without it lights at full intensity, 255, as --intensity 255 would.\n"
    "Numbers are decimal, or hexadecimal after 0x. Words such as seq1 are read in any case.";

/// The colour names with their values, two a line: "  red     ff0000".
std::string ColorTable() {
    std::string table;
    int column = 0;
    for (const NamedColor& named : ColorNames()) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "  %-8s %02x%02x%02x", named.name, named.rgb.red,
                      named.rgb.green, named.rgb.blue);
        table += entry;
        table += ++column % 4 == 0 ? "\n" : "  ";
    }
    while (!table.empty() && table.back() == ' ') table.pop_back();
    if (column % 4 != 0) table += '\n';
    return table;
}

/// Turns a number option's text into a value or a usage error naming the option.
std::function<void(const std::string&)> NumberInto(std::optional<int>& target,
                                                   const std::string& name, std::uint32_t max) {
    return [&target, name, max](const std::string& text) {
        const auto value = ParseNumber(text, max);
        if (!value) {
            throw CLI::ValidationError(
                name, "takes a number from 0 to " + std::to_string(max) + ", not '" + text + "'");
        }
        target = static_cast<int>(*value);
    };
}

std::function<void(const std::string&)> UsbIdInto(std::uint16_t& target, const std::string& name) {
    return [&target, name](const std::string& text) {
        const auto value = ParseUsbId(text);
        if (!value) {
            throw CLI::ValidationError(name,
                                       "takes a hexadecimal ID from 0 to ffff, not '" + text + "'");
        }
        target = *value;
    };
}

const char* const kReportJsonHelp =
    "Print the report as a JSON object (written, or with --dry-run to be written), and the "
    "messages as JSON";

void AddJsonFlag(CLI::App& app, Options& options, const std::string& help) {
    app.add_flag("--json", options.json, help);
}

void AddCommonOptions(CLI::App& app, CommonOptions& common) {
    app.add_option("--device", common.device, kSystem.device_help)
        ->type_name("PATH")
        ->check([](const std::string& path) {
            if (path.empty()) return std::string("the device path is empty");
            if (IsCommandName(path)) {
                return "takes a " + kDevicePath + " such as " + kDevicePathExample +
                       ", not the command '" + path + "'";
            }
            return std::string();
        });
    app.add_option("--serial", common.serial,
                   "Use the board with this serial only, on whichever node (see list)")
        ->type_name("SERIAL")
        ->check([](const std::string& serial) {
            return serial.empty() ? std::string("the serial is empty") : std::string();
        });
    app.add_option_function<std::string>("--vid", UsbIdInto(common.vendor_id, "--vid"),
                                         "Vendor ID to look for, hexadecimal (default 1fc9)")
        ->type_name("ID");
    app.add_option_function<std::string>("--pid", UsbIdInto(common.product_id, "--pid"),
                                         "Product ID to look for, hexadecimal (default 0003)")
        ->type_name("ID");
    app.add_option_function<std::string>(
           "--wait",
           [&common](const std::string& text) {
               const auto ms = ParseSecondsAsMilliseconds(text, kMaxWaitSeconds);
               if (!ms) {
                   throw CLI::ValidationError(
                       "--wait", "takes a number of seconds such as 5 or 0.5, not '" + text + "'");
               }
               common.wait = std::chrono::milliseconds(*ms);
           },
           "Wait up to this long for a board to be plugged in (default: do not wait)")
        ->type_name("SECONDS");
    // Checked here rather than with CLI11's excludes(), which would print its rule in --help.
    auto set_verbosity = [&common](Verbosity wanted) {
        if (common.verbosity != Verbosity::Normal && common.verbosity != wanted) {
            throw CLI::ValidationError("-q, -v", "--quiet and --verbose exclude each other");
        }
        common.verbosity = wanted;
    };
    app.add_flag_callback(
        "-q,--quiet", [set_verbosity] { set_verbosity(Verbosity::Quiet); },
        "Print no messages, only what the command is for; the exit status tells the rest");
    app.add_flag_callback(
        "-v,--verbose", [set_verbosity] { set_verbosity(Verbosity::Verbose); },
        "Say what is going on, on standard error");
}

/// How set and raw treat a board that a panel drives: through the panel, or not.
void AddPanelFlags(CLI::App& command, Options& options) {
    command.add_flag(
        "--direct", options.direct,
        "Write to the board itself, not through the panel that drives it (whose window shows it)");
    command.add_flag("--fail-if-driven", options.fail_if_driven,
                     "Write nothing when a panel drives the board: exit status 7");
    // Checked here rather than by CLI11's excludes(), whose help would speak its own words.
    command.parse_complete_callback([&options] {
        if (options.direct && options.fail_if_driven) {
            throw CLI::ValidationError(
                "--direct and --fail-if-driven contradict each other: "
                "give one");
        }
    });
}

void AddSetCommand(CLI::App& app, Options& options) {
    CLI::App* set = app.add_subcommand("set", "Set LEDs, levels, mode and speed: one report");
    set->footer(kSetFooter + ColorTable() + kSetFooterEnd);
    ReportSettings& s = options.settings;
    set->add_option_function<std::string>(
           "--leds",
           [&s](const std::string& text) {
               std::string error;
               const auto mask = ParseLedList(text, error);
               if (!mask) throw CLI::ValidationError("--leds", error);
               s.leds = *mask;
           },
           "The LEDs to light; the others go off (default all)")
        ->type_name("LEDS");
    set->add_option_function<std::string>(
           "--color",
           [&s](const std::string& text) {
               const auto color = ParseColor(text);
               if (!color) {
                   throw CLI::ValidationError(
                       "--color",
                       "is a colour name (see set --help), RRGGBB or #RRGGBB, not '" + text + "'");
               }
               s.color = *color;
           },
           "Red, green and blue at once: a name, RRGGBB or #RRGGBB (see below)")
        ->type_name("COLOR");
    set->add_option_function<std::string>("--red", NumberInto(s.red, "--red", 255),
                                          "Red level, 0-255")
        ->type_name("N");
    set->add_option_function<std::string>("--green", NumberInto(s.green, "--green", 255),
                                          "Green level, 0-255")
        ->type_name("N");
    set->add_option_function<std::string>("--blue", NumberInto(s.blue, "--blue", 255),
                                          "Blue level, 0-255")
        ->type_name("N");
    set->add_option_function<std::string>(
           "--intensity", NumberInto(s.intensity, "--intensity", 255), "Intensity level, 0-255")
        ->type_name("N");
    set->add_option_function<std::string>(
           "--mode",
           [&s](const std::string& text) {
               const std::string word = Lower(text);
               if (word == "manual") {
                   s.mode = 0;
               } else if (word == "seq1") {
                   s.mode = 1;
               } else if (word == "seq2") {
                   s.mode = 2;
               } else {
                   throw CLI::ValidationError("--mode",
                                              "is manual, seq1 or seq2, not '" + text + "'");
               }
           },
           "manual, seq1 (sequence #1) or seq2 (sequence #2)")
        ->type_name("MODE");
    set->add_option_function<std::string>("--speed", NumberInto(s.speed, "--speed", 63),
                                          "Sequence speed, 0-63, applied after --mode")
        ->type_name("N");
    set->add_flag("--dry-run", options.dry_run, "Print the 10 bytes instead of writing them");
    AddPanelFlags(*set, options);
    AddJsonFlag(*set, options, kReportJsonHelp);
    AddCommonOptions(*set, options.common);
    set->callback([&options] { options.command = Command::Set; });
}

void AddRawCommand(CLI::App& app, Options& options) {
    CLI::App* raw = app.add_subcommand("raw", "Write 10 bytes as they are, for firmware work");
    raw->footer(
        "HEX: the report ID byte first (0 for this board), then 9 data bytes: 00 00 ff ff ff\n"
        "ff 00 00 00 00, 0x00 0x00 0xff ..., or 0000ffffffff00000000.");
    raw->add_option_function<std::vector<std::string>>(
           "HEX",
           [&options](const std::vector<std::string>& words) {
               std::string error;
               const auto bytes = ParseHexBytes(words, error);
               if (!bytes) throw CLI::ValidationError("HEX", error);
               if (bytes->size() != board::ControlReport::kSize) {
                   throw CLI::ValidationError(
                       "HEX", "needs " + std::to_string(board::ControlReport::kSize) +
                                  " bytes, not " + std::to_string(bytes->size()));
               }
               options.bytes = *bytes;
           },
           "The report's bytes in hexadecimal")
        ->type_name("")
        ->required()
        ->expected(1, -1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    raw->add_flag("--dry-run", options.dry_run, "Print the 10 bytes instead of writing them");
    AddPanelFlags(*raw, options);
    AddJsonFlag(*raw, options, kReportJsonHelp);
    AddCommonOptions(*raw, options.common);
    raw->callback([&options] { options.command = Command::Raw; });
}

void AddWatchCommand(CLI::App& app, Options& options) {
    CLI::App* watch = app.add_subcommand(
        "watch", "Print each input report of the board: time, switch SW5, bytes");
    watch->footer(
        "Reads only, so it runs beside the panel. Follows the board being unplugged and\n"
        "plugged in again (lines 'detached' and 'attached') until interrupted, --count,\n"
        "--until or --timeout. Ended by --timeout it exits 0, or 6 when --count or --until\n"
        "was given and not met; interrupted, 0.");
    AddJsonFlag(*watch, options, "One JSON object per line, and the messages as JSON");
    watch
        ->add_option_function<std::string>(
            "--count",
            [&options](const std::string& text) {
                const auto n = ParseNumber(text, 1u << 31);
                if (!n || *n == 0) {
                    throw CLI::ValidationError("--count",
                                               "takes a number from 1 up, not '" + text + "'");
                }
                options.count = static_cast<long>(*n);
            },
            "Stop after this many reports")
        ->type_name("N");
    watch
        ->add_option_function<std::string>(
            "--until",
            [&options](const std::string& text) {
                const std::string word = Lower(text);
                if (word == "pressed") {
                    options.until = board::SwitchState::Pressed;
                } else if (word == "released") {
                    options.until = board::SwitchState::NotPressed;
                } else {
                    throw CLI::ValidationError("--until",
                                               "is pressed or released, not '" + text + "'");
                }
            },
            "Stop at the first report with SW5 in this state: pressed or released")
        ->type_name("STATE");
    watch
        ->add_option_function<std::string>(
            "--timeout",
            [&options](const std::string& text) {
                const auto ms = ParseSecondsAsMilliseconds(text, kMaxWaitSeconds);
                if (!ms || *ms == 0) {
                    throw CLI::ValidationError(
                        "--timeout",
                        "takes a number of seconds above 0 such as 30 or 0.5, not '" + text + "'");
                }
                options.timeout = std::chrono::milliseconds(*ms);
            },
            "Stop after this long, --wait included: with --count or --until not met by then, "
            "with exit status 6")
        ->type_name("SECONDS");
    watch->add_flag("--direct", options.direct,
                    "Read the board itself, not through the panel that drives it");
    AddCommonOptions(*watch, options.common);
    watch->callback([&options] { options.command = Command::Watch; });
}

void AddListCommand(CLI::App& app, Options& options) {
    CLI::App* list = app.add_subcommand(
        "list", "List the matching boards in the order they would be tried, and look-alikes");
    list->footer(
        "Each line: " + kDevicePath +
        ", HID instance, IDs, manufacturer, product, serial, and whether\n"
        "it opens: ok; no permission, then what keeps it shut and what fixes it, as exit\n"
        "status 4 says; or the system's error. Devices of the same vendor with another\n"
        "product ID follow, marked 'not claimed'. With --json the advice is in \"advice\".");
    AddJsonFlag(*list, options, "One JSON object per line, and the messages as JSON");
    AddCommonOptions(*list, options.common);
    list->callback([&options] { options.command = Command::List; });
}

}  // namespace

std::string VersionLine() {
    return std::string("rgb-led-ctl ") + RGB_LED_CTL_VERSION;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    CLI::App app(kDescription, "rgb-led-ctl");
    app.footer(ExitStatusText() + "\n" + kExamples);
    // Before the commands are added: they take the parent's help flag, formatter and defaults.
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", VersionLine(), "Print the version and exit");
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("Positionals", "Arguments");
    app.get_formatter()->label("REQUIRED", "(needed)");
    // A repeated option takes the last value given, as most tools' options do.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.require_subcommand(1, 1);
    app.fallthrough();
    AddCommonOptions(app, options.common);
    AddJsonFlag(app, options, "Messages, and what the command prints, as JSON objects");
    AddListCommand(app, options);
    AddSetCommand(app, options);
    AddRawCommand(app, options);
    AddWatchCommand(app, options);
    for (CLI::App* sub : app.get_subcommands({})) sub->group("Commands");

    std::vector<const char*> argv{"rgb-led-ctl"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    ParsedCommandLine result;
    // Known before parsing, so that a usage error is told in JSON too.
    const bool json = WantsJson(args);
    const std::optional<std::size_t> command_at = CommandWordAt(args);
    // The help of the command given, when the mistake is in its part of the line.
    std::string help_of = "rgb-led-ctl --help";
    auto usage_error = [&result, json, &help_of](const std::string& message) {
        result.err =
            json ? FailureMessage(message, kUsageError, true) + "\n"
                 : FailureMessage(message, kUsageError, false) + "\nTry '" + help_of + "'.\n";
        result.exit_status = kUsageError;
        return result;
    };
    // "help" and "help COMMAND" are --help and COMMAND --help.
    if (command_at && args[*command_at] == "help") {
        std::vector<std::string> asked(args.begin(), args.begin() + std::ptrdiff_t(*command_at));
        const std::size_t next = *command_at + 1;
        if (next < args.size()) {
            if (!IsCommandName(args[next]) || next + 1 < args.size()) {
                return usage_error(
                    "help takes one command, list, set, raw or watch, not '" + args[next] + "'" +
                    NearestOf(args[next], {std::begin(kCommandNames), std::end(kCommandNames)}));
            }
            asked.push_back(args[next]);
        }
        asked.push_back("--help");
        return ParseCommandLine(asked);
    }
    if (command_at && !IsCommandName(args[*command_at])) {
        const std::string& word = args[*command_at];
        for (std::size_t i = *command_at + 1; i < args.size() && args[i] != "--"; ++i) {
            if (!IsCommandName(args[i])) continue;
            return usage_error(StrayValueMessage(
                app, word, *command_at > 0 ? args[*command_at - 1] : std::string(), args[i]));
        }
        const std::string owned =
            OptionBeforeMessage(app, word, *command_at > 0 ? args[*command_at - 1] : std::string());
        if (!owned.empty()) return usage_error("'" + word + "' is no command: " + owned);
        return usage_error("unknown command '" + word + "'" +
                           NearestOf(word, {std::begin(kCommandNames), std::end(kCommandNames)}));
    }
    const std::optional<std::string> command =
        command_at ? std::optional(args[*command_at]) : std::nullopt;
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ExtrasError&) {
        const std::string message = LeftOverMessage(app, args, command.value_or(""), command_at);
        // A mistake after the command: its own help says what it takes.
        const std::vector<std::string> left = app.remaining(true);
        const auto first_left =
            std::find_first_of(args.begin(), args.end(), left.begin(), left.end());
        if (command && std::size_t(first_left - args.begin()) > *command_at) {
            help_of = "rgb-led-ctl " + *command + " --help";
        }
        return usage_error(message);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error, out, err);
            result.exit_status = kDone;
        } else {
            // The command's help when the option at fault, or no option, follows the command.
            const std::string option = OptionOf(error.what());
            const auto at = std::find_if(args.begin(), args.end(), [&option](const std::string& a) {
                return a == option || a.rfind(option + "=", 0) == 0;
            });
            if (command && (option.empty() || at == args.end() ||
                            std::size_t(at - args.begin()) > *command_at)) {
                help_of = "rgb-led-ctl " + *command + " --help";
            }
            return usage_error(InOurWords(error, command));
        }
        result.out = out.str();
        result.err = err.str();
        return result;
    }
    // A colour without an intensity would stay dark: it lights at full intensity.
    ReportSettings& s = options.settings;
    if (options.command == Command::Set && !s.intensity &&
        (s.color || s.red || s.green || s.blue)) {
        s.intensity = 255;
    }
    result.options = options;
    return result;
}

}  // namespace ctl
