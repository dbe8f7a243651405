// SPDX-License-Identifier: MIT
// Splits the script's input into commands: one a line, surrounding white space trimmed, the
// last line counted even without its newline, and lines longer than kMaxLineLength refused
// instead of buffered. Lines are numbered from 1, empty ones included, so that a complaint can
// say which line it means without repeating it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace virtual_board {

class CommandLines {
public:
    static constexpr std::size_t kMaxLineLength = 4096;

    /// A command, or (with error set) a line that was refused.
    struct Line {
        std::string command;
        std::string error;
        std::size_t number = 0;
    };

    /// Takes the next bytes of input; returns the lines they complete.
    std::vector<Line> Feed(std::string_view bytes);
    /// The end of input: returns the last line if it had no newline.
    std::vector<Line> Finish();

private:
    void Complete(std::vector<Line>& lines);

    std::string pending_;
    std::size_t number_ = 1;  ///< of the line being read
    bool refusing_ = false;   ///< the current line is too long; drop it up to its newline
};

}  // namespace virtual_board
