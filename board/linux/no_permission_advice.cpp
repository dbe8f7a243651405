// SPDX-License-Identifier: MIT
#include "no_permission_advice.h"

#include <initializer_list>

namespace board {

namespace {

/// @p commands run as root: through sudo, and through su -c where there is no sudo (a Debian
/// installed with a root password has none).
std::string AsRoot(std::initializer_list<const char*> commands) {
    std::string with_sudo;
    std::string with_su;
    for (const char* command : commands) {
        with_sudo += (with_sudo.empty() ? "sudo " : " && sudo ") + std::string(command);
        with_su += (with_su.empty() ? "" : " && ") + std::string(command);
    }
    return with_sudo + " (without sudo: su -c '" + with_su + "')";
}

std::string AsRoot(const std::string& command) {
    return AsRoot({command.c_str()});
}

}  // namespace

AccessAdvice DiagnoseNoPermission(const AccessFacts& facts, const std::string& path) {
    const std::string group = kAccessGroup;
    const std::string user = facts.user.empty() ? "USER" : facts.user;
    const std::string trigger =
        AsRoot({"udevadm control --reload-rules", "udevadm trigger --subsystem-match=hidraw"});
    if (!facts.rule_installed) {
        return {"install the udev rule",
                std::string("the udev rule ") + kUdevRuleName +
                    " is not installed: install the rgb-led-control package built from the "
                    "sources (sudo apt install ./rgb-led-control_" RGB_LED_VERSION
                    "_*.deb), or copy the rule into /etc/udev/rules.d and run: " +
                    trigger};
    }
    if (!facts.group_exists) {
        return {
            "create the group " + group,
            "the udev rule is installed, but the group " + group +
                " it gives the board to does not exist: run " +
                AsRoot({("addgroup --system " + group).c_str(), "udevadm control --reload-rules",
                        "udevadm trigger --subsystem-match=hidraw"})};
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
                    ": run " + AsRoot("adduser " + user + " " + group) + ", then log in again"};
    }
    return {"plug the board in again",
            path + " belongs to the group " + group +
                " and this session has it, but its mode does not let the group read and write: "
                "plug the board in again, or run: " +
                trigger};
}

}  // namespace board
