// SPDX-License-Identifier: MIT
// The panel's --help lines that differ between systems; one source file per system says them.
#pragma once

#include <QString>

/// --device's line: what a board's path looks like on this system.
QString DeviceOptionHelp();
