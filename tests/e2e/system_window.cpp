// SPDX-License-Identifier: MIT
#include "system_window.h"

#include <QDeadlineTimer>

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
