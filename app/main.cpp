// SPDX-License-Identifier: MIT
#include <QApplication>

#include "board/linux/system_factory.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rgb-led-control"));
    QApplication::setApplicationDisplayName(QStringLiteral("RGB LED Demo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rgb-led-control"));

    const std::unique_ptr<board::HidBackend> backend = board::MakeSystemBackend();
    const std::unique_ptr<board::DeviceWatcher> watcher = board::MakeSystemWatcher(*backend);
    TfrmMain frmMain(*backend, *watcher);
    frmMain.show();
    return QApplication::exec();
}
