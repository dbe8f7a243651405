// SPDX-License-Identifier: MIT
// rgb-led-virtual-board run as a child process in script mode: commands in, event lines out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <chrono>

#include "outcome_wait.h"

class VirtualBoardProcess : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        QByteArray text;
        Clock::time_point received;  ///< when this process read the line
        /// When the event happened, by the board's own clock reading (CLOCK_MONOTONIC, the
        /// clock of steady_clock): for a command when the board began it, for a report when
        /// the board woke up to read it. Free of this process's own delays.
        Clock::time_point at;
    };

    /// Path of the tool, fixed at build time.
    static QString Program();
    /// Whether the boards are USB gadgets (E2E_TRANSPORT=usb) rather than uhid devices.
    static bool Usb();

    explicit VirtualBoardProcess(QObject* parent = nullptr);
    ~VirtualBoardProcess() override;

    /// Starts the tool on the suite's transport with @p args (e.g. --pid 0004, --unplugged) and
    /// waits until it has plugged its device (or, with --unplugged, until it runs). Returns
    /// false on failure. USB boards of an ordinary user are started as root through the
    /// spawner named by E2E_BOARD_SPAWNER.
    bool Start(const QStringList& args = {});
    /// Sends one command line (plug, unplug, press, release, stall, resume, slow MS, quit).
    void Command(const QByteArray& command);
    /// Sends quit and waits for the tool to end.
    void Quit();

    const QList<Line>& Lines() const { return lines_; }
    /// Hex bytes of every "report" line received so far, in order.
    QList<QByteArray> Reports() const;
    /// Waits until a line equal to @p text arrives at index @p from or later; returns its index
    /// or -1 after @p timeout_ms.
    qsizetype WaitForLine(const QByteArray& text, qsizetype from = 0,
                          int timeout_ms = kOutcomeWaitMs);
    /// Waits until at least @p count reports have arrived.
    bool WaitForReports(qsizetype count, int timeout_ms = kOutcomeWaitMs);
    QByteArray Errors() const { return errors_; }
    QProcess& Process() { return process_; }

private:
    void ReadOutput();

    QProcess process_;
    QByteArray pending_;
    QByteArray errors_;
    QList<Line> lines_;
};
