// SPDX-License-Identifier: MIT
// The entry: the command line, the application's names, the window and the event loop.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "board/system_factory.h"
#include "command_line.h"
#include "parent_console.h"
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

// @p path with links resolved as far as they exist.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// Whether the device at @p path is at the node --device gives and has the serial --serial gives.
bool Chosen(const std::string& path, const std::string& device, const std::string& serial) {
    if (!device.empty() && path != device && Resolved(path) != Resolved(device)) return false;
    return serial.empty() || board::ReadSystemDeviceStrings(path).serial == serial;
}

// The boards --device and --serial let the window claim; every board without them.
std::function<bool(const board::HidDevice&)> BoardChoice(const CommandLineRequest& request) {
    if (request.device.isEmpty() && request.serial.isEmpty()) return nullptr;
    return [device = request.device.toStdString(), serial = request.serial.toStdString()](
               const board::HidDevice& board) { return Chosen(board.Path(), device, serial); };
}

// Says so when more than one device present has the serial asked for: the window claims the
// first of them that opens. Any device with that serial counts, a look-alike too.
void WarnOfSharedSerial(const CommandLineRequest& request, board::HidBackend& backend) {
    if (request.serial.isEmpty()) return;
    const std::string device = request.device.toStdString();
    const std::string serial = request.serial.toStdString();
    int found = 0;
    for (const board::HidDeviceInfo& info : backend.Enumerate()) {
        if (Chosen(info.path, device, serial)) ++found;
    }
    if (found > 1) {
        std::fprintf(stderr,
                     "rgb-led-control: %d devices have the serial %s: the first board among them "
                     "that opens is claimed\n",
                     found, serial.c_str());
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

    if (const int code = Answer(ReadCommandLine(ArgumentsOf(argc, argv))); code >= 0) return code;

    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("RGB LED Demo"));
    const CommandLineRequest request = ReadRemainingCommandLine(QCoreApplication::arguments());
    if (const int code = Answer(request); code >= 0) return code;

    const std::unique_ptr<board::HidBackend> backend = board::MakeSystemBackend();
    const std::unique_ptr<board::DeviceWatcher> watcher = board::MakeSystemWatcher(*backend);
    WarnOfSharedSerial(request, *backend);
    TfrmMain frmMain(*backend, *watcher);
    frmMain.ClaimOnly(BoardChoice(request));
    frmMain.ReadSerialsWith(
        [](const std::string& path) { return board::ReadSystemDeviceStrings(path).serial; });
    frmMain.show();
    return QApplication::exec();
}
