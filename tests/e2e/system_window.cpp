// SPDX-License-Identifier: MIT
#include "system_window.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray Hex(const board::ControlReport& report) {
    const auto& bytes = report.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

int ListedDevices(board::HidBackend& backend, std::uint16_t vendor_id, std::uint16_t product_id,
                  bool openable) {
    int listed = 0;
    for (const board::HidDeviceInfo& info : backend.Enumerate()) {
        if (info.vendor_id == vendor_id && info.product_id == product_id &&
            (!openable || backend.Open(info.path).handle)) {
            ++listed;
        }
    }
    return listed;
}

bool WaitForDevices(board::HidBackend& backend, std::uint16_t vendor_id, std::uint16_t product_id,
                    int count, bool openable, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (ListedDevices(backend, vendor_id, product_id, openable) != count) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

QByteArray SysfsAttribute(const QString& dir, const char* attribute) {
    QFile file(dir + '/' + attribute);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

QString UsbDeviceDirOf(const std::string& hidraw_path) {
    const QString name = QFileInfo(QString::fromStdString(hidraw_path)).fileName();
    QDir dir(QFileInfo("/sys/class/hidraw/" + name + "/device").canonicalFilePath());
    while (dir.absolutePath() != "/sys/devices" && dir.absolutePath() != "/") {
        if (QFileInfo(dir.filePath("subsystem")).canonicalFilePath() == "/sys/bus/usb" &&
            QFileInfo::exists(dir.filePath("idVendor"))) {
            return dir.absolutePath();
        }
        if (!dir.cdUp()) break;
    }
    return {};
}

QString UsbDeviceOf(const std::string& hidraw_path) {
    const QString dir = UsbDeviceDirOf(hidraw_path);
    if (dir.isEmpty()) return {};
    return QString::fromLatin1(SysfsAttribute(dir, "idVendor") + ':' +
                               SysfsAttribute(dir, "idProduct"));
}
