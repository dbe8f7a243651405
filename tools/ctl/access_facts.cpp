// SPDX-License-Identifier: MIT
#include "access_facts.h"

#include "exit_status.h"

namespace ctl {

std::string NoPermissionAdvice(const AccessFacts& facts, const std::string& path) {
    const std::string group = kAccessGroup;
    const std::string user = facts.user.empty() ? "USER" : facts.user;
    const std::string trigger =
        "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";
    if (!facts.rule_installed) {
        return std::string("the udev rule ") + kUdevRuleName +
               " is not installed: install the rgb-led-control package built from the sources "
               "(sudo apt install ./rgb-led-control_" RGB_LED_CTL_VERSION
               "_*.deb), or copy the rule into /etc/udev/rules.d and run: " +
               trigger;
    }
    if (!facts.group_exists) {
        return "the udev rule is installed, but the group " + group +
               " it gives the board to does not exist: run sudo addgroup --system " + group +
               " && " + trigger;
    }
    if (!facts.node_in_group) {
        return "the udev rule is installed, but " + path +
               " was made before it and does not show it: plug the board in again, or run: " +
               trigger;
    }
    if (facts.user_in_group && !facts.process_in_group) {
        return user + " was added to the group " + group +
               " after this session started: log in again (or run newgrp " + group + ")";
    }
    if (!facts.process_in_group) {
        return user + " is neither the user at the active seat nor in the group " + group +
               ": run sudo adduser " + user + " " + group + ", then log in again";
    }
    return path + " belongs to the group " + group +
           " and this session has it, but its mode does not let the group read and write: "
           "plug the board in again, or run: " +
           trigger;
}

}  // namespace ctl
