// SPDX-License-Identifier: MIT
// The entry: the command line, the application's names, the window and the event loop.
#include <QApplication>
#include <cstdio>

#include "board/board_claim.h"
#include "board/system_factory.h"
#include "bundled_fonts.h"
#include "command_line.h"
#include "driving_panel.h"
#include "parent_console.h"
#include "platform_defaults.h"
#include "ui/main_window.h"

namespace {

constexpr int kUsageError = 2;

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints what the command line asked for. Returns the exit code, or -1 to run the window.
int Answer(const CommandLineRequest& request) {
    switch (request.kind) {
        case CommandLineRequest::Run:
            return -1;
        case CommandLineRequest::Help:
        case CommandLineRequest::Version:
            std::fputs(qPrintable(request.text), stdout);
            return 0;
        case CommandLineRequest::Mistake:
            std::fprintf(stderr, "rgb-led-control: %s\nTry 'rgb-led-control --help'.\n",
                         qPrintable(request.text));
            return kUsageError;
    }
    return kUsageError;
}

// The boards --device and --serial let the window claim; every board without them.
board::BoardChoice BoardChoice(const CommandLineRequest& request) {
    board::BoardChoice choice;
    choice.device = request.device.toStdString();
    choice.serial = request.serial.toStdString();
    return choice;
}

std::string SystemSerialOf(const std::string& path) {
    return board::ReadSystemDeviceStrings(path).serial;
}

// Says so when more than one device present has the serial asked for: the window claims the
// first of them that opens. Any device with that serial counts, a look-alike too.
void WarnOfSharedSerial(const board::BoardChoice& choice, board::HidBackend& backend) {
    const std::size_t found = board::SharingSerial(choice, backend.Enumerate(), SystemSerialOf,
                                                   board::SerialSharers::AnyDevices)
                                  .size();
    if (found > 1) {
        std::fprintf(stderr,
                     "rgb-led-control: %zu devices have the serial %s: the first board among "
                     "them that opens is claimed\n",
                     found, choice.serial.c_str());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    UseParentConsole();
    // The names are set before anything else: --help, --version and the window's identity on
    // the desktop (X11 WM_CLASS, Wayland app_id) use them.
    QCoreApplication::setApplicationName(QStringLiteral("rgb-led-control"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RGB_LED_CONTROL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("rgb-led-control"));

    const CommandLineRequest first_request = ReadCommandLine(ArgumentsOf(argc, argv));
    if (const int code = Answer(first_request); code >= 0) return code;
    // Before any window: a board that a panel drives already gets that panel's window raised.
    if (!first_request.independent) {
        const std::unique_ptr<board::HidBackend> backend = board::MakeSystemBackend();
        const std::string raised =
            RaiseDrivingPanel(BoardChoice(first_request), *backend, SystemSerialOf);
        if (!raised.empty()) {
            std::fprintf(stdout, "rgb-led-control: %s\n", raised.c_str());
            return 0;
        }
    }

    SetPlatformDefaults();
    QApplication application(argc, argv);
    // The program's name on the desktop, which the window's title ends with; the board's own name
    // is for the board.
    QApplication::setApplicationDisplayName(QStringLiteral("RGB LED Control"));
    const CommandLineRequest request = ReadRemainingCommandLine(QCoreApplication::arguments());
    if (const int code = Answer(request); code >= 0) return code;
    LoadBundledFonts();

    // Shared with the window's opens in progress: one the system holds back keeps it alive.
    const std::shared_ptr<board::HidBackend> backend = board::MakeSystemBackend();
    const std::unique_ptr<board::DeviceWatcher> watcher = board::MakeSystemWatcher(*backend);
    const board::BoardChoice choice = BoardChoice(request);
    WarnOfSharedSerial(choice, *backend);
    TfrmMain frmMain(backend, *watcher);
    frmMain.ClaimOnly(choice);
    frmMain.ReadSerialsWith(SystemSerialOf);
    frmMain.ServePanelEndpoint();
    frmMain.show();
    return QApplication::exec();
}
