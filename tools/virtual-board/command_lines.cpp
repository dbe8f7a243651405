// SPDX-License-Identifier: MIT
#include "command_lines.h"

namespace virtual_board {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

void CommandLines::Complete(std::vector<Line>& lines) {
    if (!refusing_) {
        std::string command = Trimmed(pending_);
        if (!command.empty()) lines.push_back({std::move(command), {}, number_});
    }
    ++number_;
    pending_.clear();
    refusing_ = false;
}

std::vector<CommandLines::Line> CommandLines::Feed(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t eol = bytes.find('\n');
        const std::string_view part = bytes.substr(0, eol);
        if (!refusing_) {
            if (pending_.size() + part.size() > kMaxLineLength) {
                lines.push_back({{},
                                 "a command line longer than " + std::to_string(kMaxLineLength) +
                                     " bytes was refused",
                                 number_});
                refusing_ = true;
                pending_.clear();
            } else {
                pending_.append(part);
            }
        }
        if (eol == std::string_view::npos) break;
        Complete(lines);
        bytes.remove_prefix(eol + 1);
    }
    return lines;
}

std::vector<CommandLines::Line> CommandLines::Finish() {
    std::vector<Line> lines;
    Complete(lines);
    return lines;
}

}  // namespace virtual_board
