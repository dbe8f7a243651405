// SPDX-License-Identifier: MIT
// Where the panel that drives a board is reached on Windows: a named pipe of this user's, with
// the session's mutex of the same name deciding which panel holds it.
#pragma once

#include <windows.h>

#include <string>

namespace endpoint {

/// This user's SID as text ("S-1-5-21-..."); empty if it cannot be read.
std::wstring UserSidText();
/// \\.\pipe\rgb-led-control-SID-panel-KEY for the board at @p node.
std::wstring PipeName(const std::string& node);
/// Local\rgb-led-control-SID-panel-KEY: held by the panel that serves the board.
std::wstring ServingMutexName(const std::string& node);
/// Whether the kernel object @p handle (the pipe) is owned by this user.
bool OwnedByUser(HANDLE handle);

}  // namespace endpoint
