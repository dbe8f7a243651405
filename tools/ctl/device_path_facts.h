// SPDX-License-Identifier: MIT
// What is at the path given with --device, as the system tells it: for saying why no board is
// there.
#pragma once

#include <functional>
#include <string>

namespace ctl {

struct PathFacts {
    enum class Kind {
        Unknown,     ///< the system does not say (or the path is not a file's, as on Windows)
        Missing,     ///< nothing at the path
        Directory,   ///< a directory
        OtherFile,   ///< a file that is not a hidraw node: @c what says which kind
        HidrawNode,  ///< a hidraw node
    };
    Kind kind = Kind::Unknown;
    std::string what;  ///< OtherFile: "a regular file", "a character device", or ""
};

/// Looks up what is at a path.
using PathFactsOf = std::function<PathFacts(const std::string& path)>;

/// What the running system has at @p path (never fails: Unknown when it cannot tell).
PathFacts SystemPathFacts(const std::string& path);

}  // namespace ctl
