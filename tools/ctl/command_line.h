// SPDX-License-Identifier: MIT
// rgb-led-ctl's command line: subcommands, options and their checks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_model.h"
#include "board/control_report.h"
#include "set_report.h"

namespace ctl {

enum class Command { List, Set, Raw, Watch };
enum class Verbosity { Quiet, Normal, Verbose };

/// What every subcommand takes.
struct CommonOptions {
    std::string device;  ///< --device: this hidraw node only; empty: the first match
    std::string serial;  ///< --serial: the board with this serial only; empty: any
    std::uint16_t vendor_id = board::kBoardVendorId;    ///< --vid
    std::uint16_t product_id = board::kBoardProductId;  ///< --pid
    std::chrono::milliseconds wait{0};                  ///< --wait: how long to wait for a board
    Verbosity verbosity = Verbosity::Normal;
};

struct Options {
    Command command = Command::List;
    CommonOptions common;
    ReportSettings settings;          ///< set
    std::vector<std::uint8_t> bytes;  ///< raw
    bool dry_run = false;             ///< set, raw: print the bytes, write nothing
    bool direct = false;  ///< set, raw, watch: the board itself, past a panel that drives it
    bool fail_if_driven = false;              ///< set, raw: refuse a board that a panel drives
    bool json = false;                        ///< output and messages as JSON objects, one a line
    std::optional<long> count;                ///< watch: stop after this many reports
    std::optional<board::SwitchState> until;  ///< watch: stop when the switch reads this
    std::optional<std::chrono::milliseconds> timeout;  ///< watch: stop after this long
};

/// Either options to run with, or an exit status with the text to print (help, version or
/// a usage error).
struct ParsedCommandLine {
    std::optional<Options> options;
    int exit_status = 0;
    std::string out;  ///< for standard output
    std::string err;  ///< for standard error
};

/// Parses @p args, the program's arguments after its name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// "rgb-led-ctl <version>", the first line of --version.
std::string VersionLine();

}  // namespace ctl
