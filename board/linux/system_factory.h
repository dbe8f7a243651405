// SPDX-License-Identifier: MIT
// The board link's system side on Linux: hidapi on hidraw, and the udev monitor falling back to
// polling. Declared, for every system, in board/system_factory.h.
#pragma once

#include "board/system_factory.h"
