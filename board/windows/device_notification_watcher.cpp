// SPDX-License-Identifier: MIT
#include "device_notification_watcher.h"

#include <atomic>
#include <future>

#include "windows_hid_headers.h"
// After windows.h, which it needs.
#include <dbt.h>

namespace board {

struct DeviceNotificationWatcher::Window {
    /// Runs on the window's thread for each arrival or removal.
    std::function<void()> on_device_change;
    std::atomic<HWND> hwnd{nullptr};
};

namespace {

constexpr const wchar_t* kClassName = L"RgbLedDeviceNotifications";

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<DeviceNotificationWatcher::Window*>(
        ::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_DEVICECHANGE:
            if ((wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) &&
                window != nullptr) {
                window->on_device_change();
            }
            return TRUE;
        case WM_CLOSE:
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

bool RegisterWindowClass() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

/// The window's thread: makes the window, registers it, tells @p started whether that worked,
/// and pumps its messages until it is destroyed.
void RunWindow(DeviceNotificationWatcher::Window& window, std::promise<bool> started) {
    const HWND hwnd = RegisterWindowClass()
                          ? ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              nullptr, ::GetModuleHandleW(nullptr), &window)
                          : nullptr;
    HDEVNOTIFY notification = nullptr;
    if (hwnd != nullptr) {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid(&filter.dbcc_classguid);
        notification = ::RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    if (notification == nullptr) {
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
        started.set_value(false);
        return;
    }
    window.hwnd = hwnd;
    started.set_value(true);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    ::UnregisterDeviceNotification(notification);
}

}  // namespace

DeviceNotificationWatcher::DeviceNotificationWatcher() = default;

DeviceNotificationWatcher::~DeviceNotificationWatcher() {
    Stop();
}

bool DeviceNotificationWatcher::Start(EventLoop& loop, std::function<void()> on_changed) {
    Stop();
    wanted_ = std::make_shared<bool>(true);
    window_ = std::make_unique<Window>();
    window_->on_device_change = [&loop, wanted = wanted_, on_changed = std::move(on_changed)] {
        // The handler may stop or restart this watcher; the call keeps its callable alive.
        loop.Post([wanted, on_changed] {
            if (*wanted) on_changed();
        });
    };
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    thread_ = std::thread([window = window_.get(), started = std::move(started)]() mutable {
        RunWindow(*window, std::move(started));
    });
    if (result.get()) return true;
    thread_.join();
    window_.reset();
    *wanted_ = false;
    return false;
}

void DeviceNotificationWatcher::Stop() {
    if (wanted_) *wanted_ = false;
    if (!thread_.joinable()) return;
    ::PostMessageW(window_->hwnd.load(), WM_CLOSE, 0, 0);
    thread_.join();
    window_.reset();
}

}  // namespace board
