// SPDX-License-Identifier: MIT
// The real window on the in-memory backend, for tests that drive it like a user.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

#include "board/control_report.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "ui/main_window.h"

inline QByteArray Hex(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

inline QByteArray Hex(const board::ControlReport& report) {
    return Hex(std::vector<std::uint8_t>(report.bytes().begin(), report.bytes().end()));
}

struct WindowFixture {
    /// The windows' drive marks in a directory of this test process's own: a window of a test
    /// running beside it, on the same fake path, is not another program driving the board.
    static inline const bool kPrivateDriveMarks = [] {
        static const QTemporaryDir runtime_dir;
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
        return runtime_dir.isValid();
    }();
    static constexpr std::uint16_t kVendor = 0x1FC9;
    static constexpr std::uint16_t kProduct = 0x0003;
    static inline const QByteArray kDefaultReport = "00 00 ff ff ff ff 00 00 00 00";

    const std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    std::unique_ptr<TfrmMain> window;

    /// Creates and shows the window; with @p settle, waits until the first notification has
    /// run and what it wrote has reached the board.
    void Start(bool settle = true) {
        window = std::make_unique<TfrmMain>(shared_backend, watcher);
        window->show();
        if (settle) {
            QTRY_VERIFY(Text("lblHIDstatus") != QStringLiteral("lblHIDstatus"));
            QVERIFY(WritesDone());
        }
    }
    /// Runs everything queued on the event loop so far: for checks that nothing happens.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    /// Waits until the claimed board, if any, has no report being written or waiting, and the
    /// window has been told how the writes went; or until the board is refusing them (it is
    /// Failed, and the newest report stays owed).
    bool WritesDone() {
        const QDeadlineTimer hang_guard(30000);
        for (;;) {
            board::HidDevice* claimed = window->ClaimedDevice();
            if (claimed == nullptr || !claimed->WritePending() ||
                claimed->WriteState() == board::WriteStatus::Failed) {
                break;
            }
            if (hang_guard.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        return true;
    }
    /// Reports that reached the board at @p path, once those handed over have been written.
    std::vector<fakes::Report> WrittenTo(const std::string& path) {
        [&] { QVERIFY(WritesDone()); }();
        return backend.Writes(path);
    }
    /// A system notification that the set of devices changed; waits until it has been
    /// handled and what it wrote has reached the board.
    void DevicesChanged() {
        watcher.Notify();
        QTRY_VERIFY(watcher.AllHandled());
        QVERIFY(WritesDone());
    }
    std::string PlugBoard(fakes::PlugOptions options = {}) {
        return backend.Plug(kVendor, kProduct, options);
    }

    template <typename T = QWidget>
    T* Find(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no widget named %s", name);
        }
        return widget;
    }
    QString Text(const char* label) const { return Find<QLabel>(label)->text(); }

    /// Colour of a pixel of @p widget as it is drawn now.
    static QColor PixelOf(QWidget* widget, QPoint at) {
        return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
    }
};

/// A started window with one board plugged in and claimed: for tests of what the controls send.
struct ClaimedWindowFixture : WindowFixture {
    std::string board = PlugBoard();

    ClaimedWindowFixture() { Start(); }
    /// Reports that reached the board, and the latest of them as hex.
    std::size_t Writes() { return WrittenTo(board).size(); }
    QByteArray LastWrite() { return Hex(WrittenTo(board).back()); }
};
