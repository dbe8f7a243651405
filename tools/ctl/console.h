// SPDX-License-Identifier: MIT
// Where rgb-led-ctl's output goes: data on standard output, messages on standard error.
#pragma once

#include <ostream>
#include <string>

#include "command_line.h"

namespace ctl {

class Console {
public:
    /// @p err_is_terminal: whether a person is likely to read @p err as it comes.
    Console(std::ostream& out, std::ostream& err, Verbosity verbosity, bool err_is_terminal = false)
        : out_(out), err_(err), verbosity_(verbosity), err_is_terminal_(err_is_terminal) {}

    /// One line of the command's data, flushed at once so that a script reading it sees it.
    void Line(const std::string& text);
    /// What went wrong; not with -q.
    void Error(const std::string& text);
    /// What is going on; only with -v.
    void Info(const std::string& text);
    /// That the command waits, and for what: with -v, or on a terminal unless -q.
    void Waiting(const std::string& text);

private:
    std::ostream& out_;
    std::ostream& err_;
    Verbosity verbosity_;
    bool err_is_terminal_;
};

}  // namespace ctl
