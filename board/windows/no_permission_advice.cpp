// SPDX-License-Identifier: MIT
// What to tell a user on Windows whose board refused to open for want of permission: there is
// no udev rule or group there, and the system gives no finer cause.
#include "board/access_advice.h"
#include "windows_hid_backend.h"

namespace board {

AccessAdvice WindowsHidBackend::NoPermissionAdvice(const std::string& path) const {
    return AccessAdvice{"ask an administrator to allow access to it",
                        "Windows denies this user access to " + path +
                            " (a device policy, or a driver keeping the board for itself): ask an "
                            "administrator to allow access to the board, or plug it in again"};
}

}  // namespace board
