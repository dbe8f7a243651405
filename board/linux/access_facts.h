// SPDX-License-Identifier: MIT
// The access facts of a node on a system with udev, as this system gives them.
#pragma once

#include <string>

#include "no_permission_advice.h"

namespace board {

/// Looks up the facts for the node at @p path: the rules directories, the node's group, the
/// process's groups and the group database. Never fails: what cannot be found out reads as
/// absent.
AccessFacts SystemAccessFacts(const std::string& path);

}  // namespace board
