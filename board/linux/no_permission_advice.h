// SPDX-License-Identifier: MIT
// Why a board's node refused to open for want of permission on Linux, and what fixes it: the
// udev rule, the group it gives the node to, the node itself, the user. The back end gathers the
// facts (access_facts.h) and asks here what they mean.
#pragma once

#include <string>

#include "board/access_advice.h"

namespace board {

/// The group the udev rule gives the board's node to, besides the seat user's access list.
inline constexpr const char* kAccessGroup = "plugdev";
/// The udev rule that lets the seat's user, and the group kAccessGroup, open the board.
inline constexpr const char* kUdevRuleName = "60-rgb-led-demo.rules";

/// What a system with udev says about a node that refused to open for want of permission.
struct AccessFacts {
    bool rule_installed = false;    ///< the udev rule is in one of udev's rules directories
    bool group_exists = false;      ///< the group kAccessGroup exists
    bool node_in_group = false;     ///< the node belongs to that group: the rule was applied
    bool process_in_group = false;  ///< this process has the group
    bool user_in_group = false;     ///< the group lists the user: a new login would have it
    std::string user;               ///< the user's login name
};

/// The advice for the node at @p path, from the first of these that applies: the udev rule is
/// not installed; the group it gives the node to does not exist; the node does not belong to
/// that group (it was made before the rule); the user is listed in the group but this session
/// predates it; the user is neither in the group nor (as the refusal shows) at the seat; and
/// else the node's mode keeps the group out.
AccessAdvice DiagnoseNoPermission(const AccessFacts& facts, const std::string& path);

}  // namespace board
