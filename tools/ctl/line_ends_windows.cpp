// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "line_ends.h"

namespace ctl {

// Makes both streams pass '\n' through unchanged; text written earlier is not affected.
void UseLfLineEnds() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace ctl
