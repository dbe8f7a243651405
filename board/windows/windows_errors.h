// SPDX-License-Identifier: MIT
// Windows error codes as the errno-style causes the board link reports.
#pragma once

namespace board {

/// The errno-style cause of the Windows error @p code (GetLastError()): EACCES for a refused
/// open, ENOENT for a path that names no device, ENODEV for a device that went away during
/// I/O, ETIMEDOUT, EBUSY, EINVAL, ENOMEM; EIO for anything else. 0 stays 0.
int ErrnoFromWindowsError(unsigned long code);

}  // namespace board
