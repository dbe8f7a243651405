// SPDX-License-Identifier: MIT
// Why a board's node may not be opened, and what fixes it: the udev rule, the node, the user.
#pragma once

#include <functional>
#include <string>

namespace ctl {

/// The group the udev rule gives the board's node to, besides the seat user's access list.
inline constexpr const char* kAccessGroup = "plugdev";

/// What the system says about a node that refused to open for want of permission.
struct AccessFacts {
    bool rule_installed = false;    ///< the udev rule is in one of udev's rules directories
    bool group_exists = false;      ///< the group kAccessGroup exists
    bool node_in_group = false;     ///< the node belongs to that group: the rule was applied
    bool process_in_group = false;  ///< this process has the group
    bool user_in_group = false;     ///< the group lists the user: a new login would have it
    std::string user;               ///< the user's login name
};

/// Looks the facts up for the node at @p path.
using AccessFactsOf = std::function<AccessFacts(const std::string& path)>;

/// What to tell a user whose board at @p path could not be opened for want of permission,
/// with the command that fixes it, the first of these that applies: no rule installed; the
/// rule installed but not applied to the node (it predates it); the user neither at the seat
/// nor in the group, or added to it since logging in.
std::string NoPermissionAdvice(const AccessFacts& facts, const std::string& path);

}  // namespace ctl
