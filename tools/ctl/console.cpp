// SPDX-License-Identifier: MIT
#include "console.h"

#include <nlohmann/json.hpp>

namespace ctl {

std::string JsonMessage(const char* kind, const std::string& text, int exit_status) {
    nlohmann::ordered_json message;
    message[kind] = text;
    if (exit_status >= 0) message["exit_status"] = exit_status;
    // A path or a device's name in the text may be any bytes.
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string FailureMessage(const std::string& text, int exit_status, bool json) {
    return json ? JsonMessage("error", text, exit_status) : "rgb-led-ctl: " + text;
}

void Console::Line(const std::string& text) {
    out_ << text << '\n' << std::flush;
}

void Console::Failure(int exit_status, const std::string& text) {
    if (verbosity_ != Verbosity::Quiet) {
        err_ << FailureMessage(text, exit_status, json_) << '\n' << std::flush;
    }
}

void Console::Warning(const std::string& text) {
    if (verbosity_ != Verbosity::Quiet) Message("warning", text);
}

void Console::Info(const std::string& text) {
    if (verbosity_ == Verbosity::Verbose) Message("info", text);
}

void Console::Waiting(const std::string& text) {
    const bool shown =
        verbosity_ == Verbosity::Verbose || (verbosity_ == Verbosity::Normal && err_is_terminal_);
    if (shown) Message("info", text);
}

void Console::Message(const char* kind, const std::string& text) {
    err_ << (json_ ? JsonMessage(kind, text) : "rgb-led-ctl: " + text) << '\n' << std::flush;
}

}  // namespace ctl
