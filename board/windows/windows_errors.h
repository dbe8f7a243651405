// SPDX-License-Identifier: MIT
// Windows error codes as the errno-style causes the board link reports.
#pragma once

namespace board {

/// The errno-style cause of the Windows error @p code (GetLastError()): EACCES for a refused
/// open, ENOENT for a path that names no device, ENODEV for a device that went away during
/// I/O, ETIMEDOUT, EBUSY, EINVAL, ENOMEM; anything else as itself, kWindowsErrorCause + code
/// (board/cause_text.h), whose text is Windows' own. 0 stays 0.
int ErrnoFromWindowsError(unsigned long code);

/// The cause of the Windows error @p code that a read or write on an open handle ended with:
/// as ErrnoFromWindowsError(), except that ERROR_ACCESS_DENIED means the device has gone
/// (ENODEV). Access was granted when the handle was opened; Wine ends the I/O of a removed
/// device with STATUS_DELETE_PENDING, which Windows' own table turns into ERROR_ACCESS_DENIED.
int ErrnoFromWindowsIoError(unsigned long code);

}  // namespace board
