// SPDX-License-Identifier: MIT
// What to tell a user on Windows whose board refused to open for want of permission: there is
// no udev rule or group there, and the system gives no finer cause.
#include "access_facts.h"

namespace ctl {

std::string NoPermissionAdvice(const AccessFacts&, const std::string& path) {
    return "Windows denies this user access to " + path +
           " (a device policy, or a driver keeping the board for itself): ask an administrator "
           "to allow access to the board, or plug it in again";
}

}  // namespace ctl
