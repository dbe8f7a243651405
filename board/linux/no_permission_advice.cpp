// SPDX-License-Identifier: MIT
#include "no_permission_advice.h"

namespace board {

AccessAdvice DiagnoseNoPermission(const AccessFacts& facts, const std::string& path) {
    const std::string group = kAccessGroup;
    const std::string user = facts.user.empty() ? "USER" : facts.user;
    const std::string trigger =
        "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";
    if (!facts.rule_installed) {
        return {"install the udev rule",
                std::string("the udev rule ") + kUdevRuleName +
                    " is not installed: install the rgb-led-control package built from the "
                    "sources (sudo apt install ./rgb-led-control_" RGB_LED_VERSION
                    "_*.deb), or copy the rule into /etc/udev/rules.d and run: " +
                    trigger};
    }
    if (!facts.group_exists) {
        return {"create the group " + group,
                "the udev rule is installed, but the group " + group +
                    " it gives the board to does not exist: run sudo addgroup --system " + group +
                    " && " + trigger};
    }
    if (!facts.node_in_group) {
        return {"plug the board in again",
                "the udev rule is installed, but " + path +
                    " was made before it and does not show it: plug the board in again, or run: " +
                    trigger};
    }
    if (facts.user_in_group && !facts.process_in_group) {
        return {"log in again", user + " was added to the group " + group +
                                    " after this session started: log in again (or run newgrp " +
                                    group + ")"};
    }
    if (!facts.process_in_group) {
        return {"join the group " + group,
                user + " is neither the user at the active seat nor in the group " + group +
                    ": run sudo adduser " + user + " " + group + ", then log in again"};
    }
    return {"plug the board in again",
            path + " belongs to the group " + group +
                " and this session has it, but its mode does not let the group read and write: "
                "plug the board in again, or run: " +
                trigger};
}

}  // namespace board
