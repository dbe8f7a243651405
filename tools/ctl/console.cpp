// SPDX-License-Identifier: MIT
#include "console.h"

namespace ctl {

void Console::Line(const std::string& text) {
    out_ << text << '\n' << std::flush;
}

void Console::Error(const std::string& text) {
    if (verbosity_ != Verbosity::Quiet) err_ << "rgb-led-ctl: " << text << '\n' << std::flush;
}

void Console::Info(const std::string& text) {
    if (verbosity_ == Verbosity::Verbose) err_ << "rgb-led-ctl: " << text << '\n' << std::flush;
}

void Console::Waiting(const std::string& text) {
    const bool shown =
        verbosity_ == Verbosity::Verbose || (verbosity_ == Verbosity::Normal && err_is_terminal_);
    if (shown) err_ << "rgb-led-ctl: " << text << '\n' << std::flush;
}

}  // namespace ctl
