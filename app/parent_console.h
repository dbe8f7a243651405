// SPDX-License-Identifier: MIT
#pragma once

/// On Windows, where the panel is a GUI program and so starts with no standard output: when it
/// was started from a console (cmd.exe, PowerShell), its output and errors go to that console,
/// so that --help, --version and the command line's warnings are seen. Output already
/// redirected to a file or a pipe stays there. Does nothing on other systems.
void UseParentConsole();
