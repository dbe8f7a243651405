// SPDX-License-Identifier: MIT
// A mark a program holds on a board for as long as it drives it, so that another program that
// takes the same board (a second panel, rgb-led-ctl) can say so. Advisory: it stops nothing.
// Needs no root and no daemon: an flock()ed file per board in the user's runtime directory
// ($XDG_RUNTIME_DIR, else /run/user/UID, else a private directory under /tmp) on Linux, a
// named mutex per board in the session on Windows. Programs of other users, and of other
// Windows sessions, do not see each other's marks.
#pragma once

#include <cstdint>
#include <string>

namespace board {

class DriveMark {
public:
    /// Marks the board at @p path (the node the backend opens; links resolved) as driven by
    /// this program, and notes whether another program (or another mark of this one) holds a
    /// mark on it already. Where no mark can be made, holds none and sees none.
    explicit DriveMark(const std::string& path);
    /// Gives the mark up.
    ~DriveMark();
    DriveMark(const DriveMark&) = delete;
    DriveMark& operator=(const DriveMark&) = delete;

    /// Whether the board was marked by another when this mark was taken.
    bool DrivenByOthers() const { return driven_by_others_; }
    /// Whether this mark is held (false where none could be made).
    bool Held() const { return handle_ != kNoHandle; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;  ///< the lock file's descriptor; the mutex's HANDLE
    bool driven_by_others_ = false;
};

}  // namespace board
