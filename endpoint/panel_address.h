// SPDX-License-Identifier: MIT
// Where the panel that drives a board can be reached: a name made from the board's node (the
// one thing unique to a board while it is attached; look-alikes share serials), hashed, so
// that no outside text ever reaches a path.
#pragma once

#include <string>

namespace endpoint {

/// "panel-<16 hex digits>" for the board at @p node (links resolved first).
std::string PanelKey(const std::string& node);

#ifndef _WIN32
/// This user's private directory for the panel's sockets, made if missing: in
/// $XDG_RUNTIME_DIR, else /run/user/UID, else /tmp/rgb-led-control-UID; only a directory owned
/// by this user, mode 0700 and not a link, is used. Empty where there is none.
std::string SocketDirectory();
#endif

}  // namespace endpoint
