// SPDX-License-Identifier: MIT
// The window's command line: --help, --version, the board to claim (--device, --serial) and Qt's
// own standard options, nothing else.
#pragma once

#include <QString>
#include <QStringList>

// What a command line asks for, with the text to print for everything but Run.
struct CommandLineRequest {
    enum Kind { Run, Help, Version, Mistake };
    Kind kind = Run;
    QString text;
    QString device;            // Run: claim only the board at this hidraw node (or a link to it)
    QString serial;            // Run: claim only the board with this serial number
    bool independent = false;  // Run: open a window even when a panel drives the board already
};

// Reads the full command line before QApplication exists, so that --help, --version and
// mistakes are answered without a display. Qt's standard options are accepted (and left to
// QApplication); any other option, and any argument, is a mistake.
CommandLineRequest ReadCommandLine(const QStringList& arguments);

// Reads what QApplication left of the command line. Anything left is an option Qt did not take
// on this platform, or took in another spelling, and is a mistake.
CommandLineRequest ReadRemainingCommandLine(const QStringList& arguments);
