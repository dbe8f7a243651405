// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM and SIGHUP as a pollable file, so that the tool unplugs its device and
// restores the terminal before it ends.
#pragma once

namespace virtual_board {

class QuitSignals {
public:
    QuitSignals();  ///< blocks the signals and opens the signalfd
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace virtual_board
