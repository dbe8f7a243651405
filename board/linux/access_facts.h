// SPDX-License-Identifier: MIT
// The access facts of a node on a system with udev, as this system gives them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "no_permission_advice.h"

namespace board {

/// Whether a process whose effective group is @p effective and whose supplementary groups are
/// @p supplementary has the group @p gid: the effective group counts, as after `newgrp`.
bool ProcessHasGroup(gid_t gid, gid_t effective, const std::vector<gid_t>& supplementary);

/// Whether a new login of @p user would have the group @p entry: the group lists the user as a
/// member, or it is the user's login group.
bool GroupListsUser(const group& entry, const passwd& user);

/// Looks up the facts for the node at @p path: the rules directories, the node's group, the
/// process's groups and the group database. Never fails: what cannot be found out reads as
/// absent.
AccessFacts SystemAccessFacts(const std::string& path);

}  // namespace board
