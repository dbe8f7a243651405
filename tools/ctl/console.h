// SPDX-License-Identifier: MIT
// Where rgb-led-ctl's output goes: data on standard output, messages on standard error.
#pragma once

#include <ostream>
#include <string>

#include "command_line.h"

namespace ctl {

/// A message as one JSON object, for --json: {"KIND":"TEXT"}, with "exit_status" when the
/// message ends the program with @p exit_status (not negative).
std::string JsonMessage(const char* kind, const std::string& text, int exit_status = -1);

/// The message of an error that ends the program with @p exit_status: "rgb-led-ctl: TEXT", or
/// with @p json {"error":TEXT,"exit_status":N}; one line.
std::string FailureMessage(const std::string& text, int exit_status, bool json);

class Console {
public:
    /// @p err_is_terminal: whether a person is likely to read @p err as it comes. @p json: the
    /// messages as JSON objects.
    Console(std::ostream& out, std::ostream& err, Verbosity verbosity, bool err_is_terminal = false,
            bool json = false)
        : out_(out),
          err_(err),
          verbosity_(verbosity),
          err_is_terminal_(err_is_terminal),
          json_(json) {}

    /// One line of the command's data, flushed at once so that a script reading it sees it.
    void Line(const std::string& text);
    /// What went wrong, ending the command with @p exit_status; not with -q.
    void Failure(int exit_status, const std::string& text);
    /// What went wrong, while the command goes on; not with -q.
    void Warning(const std::string& text);
    /// What is going on; only with -v.
    void Info(const std::string& text);
    /// That the command waits, and for what: with -v, or on a terminal unless -q.
    void Waiting(const std::string& text);

private:
    void Message(const char* kind, const std::string& text);

    std::ostream& out_;
    std::ostream& err_;
    Verbosity verbosity_;
    bool err_is_terminal_;
    bool json_;
};

}  // namespace ctl
