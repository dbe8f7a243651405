// SPDX-License-Identifier: MIT
#include "windows_errors.h"

#include <windows.h>

#include <cerrno>

#include "board/cause_text.h"

namespace board {

int ErrnoFromWindowsError(unsigned long code) {
    switch (code) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_SHARING_VIOLATION:  // another program opened the board for itself
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_REMOVED:
        case ERROR_NOT_READY:
        case ERROR_BAD_COMMAND:  // a removed device's handle
        case ERROR_INVALID_HANDLE:
        case ERROR_OPERATION_ABORTED:  // its I/O cancelled as it went
            return ENODEV;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case ERROR_TIMEOUT:
            return ETIMEDOUT;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_USER_BUFFER:
            return EINVAL;
        case ERROR_GEN_FAILURE:  // the device failed the request
            return EIO;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
            return ENOMEM;
        default:  // Windows' own words for it, not a guessed errno value
            return kWindowsErrorCause + static_cast<int>(code);
    }
}

int ErrnoFromWindowsIoError(unsigned long code) {
    return code == ERROR_ACCESS_DENIED ? ENODEV : ErrnoFromWindowsError(code);
}

}  // namespace board
