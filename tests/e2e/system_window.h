// SPDX-License-Identifier: MIT
// The real window on the system's HID backend and device watcher, with the lookups the
// end-to-end scenarios need.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <cstdint>
#include <memory>

#include "board/linux/system_factory.h"
#include "outcome_wait.h"
#include "ui/main_window.h"

inline const QByteArray kDefaultReport = "00 00 ff ff ff ff 00 00 00 00";
inline const QString kDetected = QStringLiteral(" RGB Demo Board Detected");
inline const QString kNotDetected = QStringLiteral(" RGB Demo Board not Detected");

QByteArray Hex(const board::ControlReport& report);

/// Number of HID devices with these IDs that the system's backend lists (and, with
/// @p openable, can open).
int ListedDevices(board::HidBackend& backend, std::uint16_t vendor_id, std::uint16_t product_id,
                  bool openable);

/// Waits until @p count devices with these IDs are listed and, with @p openable, can be opened
/// (udevd may still be applying permissions after the kernel created the node).
bool WaitForDevices(board::HidBackend& backend, std::uint16_t vendor_id, std::uint16_t product_id,
                    int count, bool openable = true, int timeout_ms = kOutcomeWaitMs);

/// The sysfs folder of the USB device that a hidraw node (/dev/hidrawN) belongs to, from its
/// parent chain; empty when the chain has no USB device (a uhid device).
QString UsbDeviceDirOf(const std::string& hidraw_path);
/// "vvvv:pppp" of that USB device, or empty.
QString UsbDeviceOf(const std::string& hidraw_path);
/// An attribute of a sysfs folder, trimmed; empty when it cannot be read.
QByteArray SysfsAttribute(const QString& dir, const char* attribute);

struct SystemWindow {
    std::shared_ptr<board::HidBackend> backend = board::MakeSystemBackend();
    std::unique_ptr<board::DeviceWatcher> watcher = board::MakeSystemWatcher(*backend);
    std::unique_ptr<TfrmMain> window;

    void Start() {
        window = std::make_unique<TfrmMain>(backend, *watcher);
        window->show();
    }
    void Close() { window.reset(); }

    template <typename T = QWidget>
    T* Find(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no widget named %s", name);
        return widget;
    }
    QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
    QString Status() const { return Text("lblHIDstatus"); }
    QByteArray ReportHex() const { return Hex(window->Report()); }

    /// A user's click on LED box @p n, on its indicator.
    void ClickLed(int n) const {
        QCheckBox* box = window->LedBox(n);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        // A click of the user's ends its turn of the event loop, and what the turn posted runs.
        QCoreApplication::sendPostedEvents();
    }
    /// @p steps presses of the up (positive) or down (negative) arrow key on a slider.
    void StepSlider(const char* name, int steps) const {
        QSlider* slider = Find<QSlider>(name);
        for (int i = 0; i < std::abs(steps); ++i) {
            QTest::keyClick(slider, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
    }
    bool BoardControlsEnabled() const {
        return Find("trbRed")->isEnabled() && Find("btnSend")->isEnabled() &&
               Find("rdgSequence")->isEnabled() && window->LedBox(0)->isEnabled() &&
               window->LedBox(31)->isEnabled();
    }
    bool BoardControlsDisabled() const {
        return !Find("trbRed")->isEnabled() && !Find("btnSend")->isEnabled() &&
               !Find("rdgSequence")->isEnabled() && !window->LedBox(0)->isEnabled() &&
               !window->LedBox(31)->isEnabled();
    }
};
