// SPDX-License-Identifier: MIT
// The paragraphs of --help that differ between systems: what --device takes, and the causes
// of exit statuses 3 and 4 there. One source file per system says them.
#pragma once

#include <string>

namespace ctl {

struct SystemHelp {
    std::string device_path;           // "hidraw node"
    std::string device_path_example;   // "/dev/hidraw0"
    std::string device_help;           // --device's line
    std::string no_board_causes;       // exit status 3's text after "no matching board (...)"
    std::string no_permission_causes;  // exit status 4's lines after its first sentence
};

/// This system's paragraphs.
const SystemHelp& ThisSystemHelp();

}  // namespace ctl
