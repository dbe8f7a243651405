// SPDX-License-Identifier: MIT
// The access facts as the running system gives them (access_facts_posix.cpp on Linux).
#pragma once

#include <string>

#include "access_facts.h"

namespace ctl {

/// Looks up the facts for the node at @p path: never fails; what cannot be found out reads
/// as absent.
AccessFacts SystemAccessFacts(const std::string& path);

}  // namespace ctl
