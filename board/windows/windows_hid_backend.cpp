// SPDX-License-Identifier: MIT
#include "windows_hid_backend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>

#include "wide_text.h"
#include "windows_errors.h"
#include "windows_hid_headers.h"

namespace board {
namespace {

/// A kernel handle closed when it goes.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) {
        other.handle_ = INVALID_HANDLE_VALUE;
    }

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Reset() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

OwnedHandle OpenDevice(const std::wstring& path, DWORD access, DWORD flags) {
    return OwnedHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, flags, nullptr));
}

/// A manual-reset event, unsignalled.
OwnedHandle MakeEvent() {
    return OwnedHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

struct ReportLengths {
    std::size_t input = 0;
    std::size_t output = 0;
};

/// The device's input and output report lengths, report ID byte included, from its preparsed
/// data. False when hid.dll cannot give them.
bool ReadReportLengths(HANDLE device, ReportLengths& lengths) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device, &preparsed)) return false;
    HIDP_CAPS caps{};
    const bool read = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    lengths = ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength};
    return read;
}

/// How long a write waits for the board to take the report: as long as Linux's USB HID driver
/// waits (5 s) before it gives a write up with ETIMEDOUT. Windows' HID class driver waits for
/// as long as the board takes, which for a board halted in a debugger is for ever.
constexpr DWORD kWriteTimeoutMs = 5000;

DWORD WaitMilliseconds(std::chrono::milliseconds timeout) {
    if (timeout < std::chrono::milliseconds(0)) return INFINITE;
    // INFINITE is the largest DWORD: stop one short of it.
    const auto longest = static_cast<std::chrono::milliseconds::rep>(INFINITE - 1);
    return static_cast<DWORD>(std::min(timeout.count(), longest));
}

/// One open device. Reads keep one overlapped ReadFile pending from call to call, so that a
/// report that arrives between two reads, or after a timeout, is still taken; a cancel event
/// ends a waiting read at once.
class WindowsHidHandle final : public HidHandle {
public:
    WindowsHidHandle(OwnedHandle device, ReportLengths lengths, OwnedHandle read_done,
                     OwnedHandle write_done, OwnedHandle cancelled)
        : device_(std::move(device)),
          lengths_(lengths),
          read_done_(std::move(read_done)),
          write_done_(std::move(write_done)),
          cancelled_(std::move(cancelled)),
          read_buffer_(std::max<std::size_t>(lengths.input, 1)) {}

    ~WindowsHidHandle() override {
        if (read_pending_) {
            // The pending read writes into read_buffer_ and read_: it must be over before
            // they go.
            ::CancelIoEx(device_.Get(), &read_);
            DWORD ignored = 0;
            ::GetOverlappedResult(device_.Get(), &read_, &ignored, TRUE);
        }
    }
    WindowsHidHandle(const WindowsHidHandle&) = delete;
    WindowsHidHandle& operator=(const WindowsHidHandle&) = delete;

    int Write(const std::uint8_t* data, std::size_t length) override {
        const std::vector<std::uint8_t> report = PaddedOutputReport(data, length, lengths_.output);
        if (report.size() > std::numeric_limits<DWORD>::max()) return Fail(EINVAL);
        OVERLAPPED write{};
        write.hEvent = write_done_.Get();
        ::ResetEvent(write.hEvent);
        DWORD written = 0;
        const auto started = std::chrono::steady_clock::now();
        if (!::WriteFile(device_.Get(), report.data(), static_cast<DWORD>(report.size()), nullptr,
                         &write) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            return Fail(ErrnoFromWindowsIoError(::GetLastError()));
        }
        bool timed_out = false;
        switch (::WaitForSingleObject(write.hEvent, kWriteTimeoutMs)) {
            case WAIT_OBJECT_0:
                break;
            case WAIT_TIMEOUT:
                // The write uses report and write until it is over: cancel it and wait for
                // that, or for the board to take it after all.
                timed_out = true;
                ::CancelIoEx(device_.Get(), &write);
                break;
            default:
                ::CancelIoEx(device_.Get(), &write);
                break;
        }
        if (!::GetOverlappedResult(device_.Get(), &write, &written, TRUE)) {
            const int cause = ErrnoFromWindowsIoError(::GetLastError());
            // However a given-up write ends (cancelled, or done by then), the board did not
            // take it in time. Under Wine the Linux kernel's own 5 s timeout on a USB board
            // can come first, as a plain failure (ERROR_GEN_FAILURE) after the same wait.
            const bool waited_out = std::chrono::steady_clock::now() - started >=
                                    std::chrono::milliseconds(kWriteTimeoutMs * 9 / 10);
            return Fail(timed_out || (waited_out && cause == EIO) ? ETIMEDOUT : cause);
        }
        return static_cast<int>(std::min<std::size_t>(written, length));
    }

    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override {
        if (cancel_requested_.load()) return 0;
        if (!read_pending_) {
            ::ResetEvent(read_done_.Get());
            read_ = OVERLAPPED{};
            read_.hEvent = read_done_.Get();
            if (!::ReadFile(device_.Get(), read_buffer_.data(),
                            static_cast<DWORD>(read_buffer_.size()), nullptr, &read_) &&
                ::GetLastError() != ERROR_IO_PENDING) {
                return Fail(ErrnoFromWindowsIoError(::GetLastError()));
            }
            read_pending_ = true;  // also when it completed at once: its result is taken below
        }
        const HANDLE waits[] = {read_done_.Get(), cancelled_.Get()};
        switch (::WaitForMultipleObjects(2, waits, FALSE, WaitMilliseconds(timeout))) {
            case WAIT_OBJECT_0:
                break;
            case WAIT_OBJECT_0 + 1:
            case WAIT_TIMEOUT:
                return 0;  // the read stays pending for the next call
            default:
                return Fail(ErrnoFromWindowsIoError(::GetLastError()));
        }
        read_pending_ = false;
        DWORD count = 0;
        if (!::GetOverlappedResult(device_.Get(), &read_, &count, FALSE)) {
            return Fail(ErrnoFromWindowsIoError(::GetLastError()));
        }
        // Windows puts the report ID first, 0 for a device without numbered reports.
        const std::size_t stored = std::min<std::size_t>(count, capacity);
        std::copy_n(read_buffer_.begin(), stored, buffer);
        return static_cast<int>(stored);
    }

    void CancelRead() override {
        cancel_requested_.store(true);
        ::SetEvent(cancelled_.Get());
    }

    std::size_t InputReportLength() const override { return lengths_.input; }

    /// The HID class driver keeps a ring of input reports (HidD_SetNumInputBuffers), but
    /// Microsoft's documentation does not say which end of it goes when it is full: without
    /// knowing that the newest are lost, asking the board proves nothing.
    std::size_t KeepsNewestUpTo() const override { return 0; }
    int GetInputReport(std::uint8_t* /*buffer*/, std::size_t /*capacity*/) override {
        return Fail(ENOTSUP);
    }

private:
    static int Fail(int cause) {
        errno = cause;
        return -1;
    }

    OwnedHandle device_;
    ReportLengths lengths_;
    OwnedHandle read_done_;
    OwnedHandle write_done_;
    OwnedHandle cancelled_;
    std::atomic<bool> cancel_requested_{false};
    std::vector<std::uint8_t> read_buffer_;
    OVERLAPPED read_{};
    bool read_pending_ = false;
};

/// Longest device instance ID, its NUL included (cfgmgr32.h's MAX_DEVICE_ID_LEN).
constexpr DWORD kMaxDeviceIdLength = 200;

/// The device interface paths of the present HID devices, with their instance IDs.
std::vector<std::pair<std::wstring, std::wstring>> HidInterfaces() {
    std::vector<std::pair<std::wstring, std::wstring>> interfaces;
    GUID hid_guid;
    HidD_GetHidGuid(&hid_guid);
    const HDEVINFO set =
        ::SetupDiGetClassDevsW(&hid_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return interfaces;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interface{};
        interface.cbSize = sizeof interface;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &hid_guid, index, &interface)) break;
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &interface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        // The detail is a header followed by the path: kept in storage aligned for it.
        std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, size, nullptr, &device))
            continue;
        wchar_t instance[kMaxDeviceIdLength] = {};
        if (!::SetupDiGetDeviceInstanceIdW(set, &device, instance, kMaxDeviceIdLength, nullptr))
            instance[0] = L'\0';
        interfaces.emplace_back(detail->DevicePath, instance);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return interfaces;
}

}  // namespace

std::vector<std::uint8_t> PaddedOutputReport(const std::uint8_t* data, std::size_t length,
                                             std::size_t output_length) {
    std::vector<std::uint8_t> report(data, data + length);
    if (report.size() < output_length) report.resize(output_length, 0);
    return report;
}

std::vector<HidDeviceInfo> WindowsHidBackend::Enumerate() {
    std::vector<HidDeviceInfo> devices;
    for (const auto& [path, instance] : HidInterfaces()) {
        HidDeviceInfo info{Utf8FromWide(path), Utf8FromWide(instance), 0, 0};
        const OwnedHandle device = OpenDevice(path, 0, 0);
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        if (device.Valid() && HidD_GetAttributes(device.Get(), &attributes)) {
            info.vendor_id = attributes.VendorID;
            info.product_id = attributes.ProductID;
        }
        devices.push_back(std::move(info));
    }
    return devices;
}

OpenResult WindowsHidBackend::Open(const std::string& path) {
    OwnedHandle device =
        OpenDevice(WideFromUtf8(path), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    if (!device.Valid()) return OpenResult{nullptr, ErrnoFromWindowsError(::GetLastError())};
    ReportLengths lengths;
    if (!ReadReportLengths(device.Get(), lengths)) return OpenResult{nullptr, EIO};
    OwnedHandle read_done = MakeEvent();
    OwnedHandle write_done = MakeEvent();
    OwnedHandle cancelled = MakeEvent();
    if (!read_done.Valid() || !write_done.Valid() || !cancelled.Valid()) {
        return OpenResult{nullptr, ErrnoFromWindowsError(::GetLastError())};
    }
    return OpenResult{
        std::make_unique<WindowsHidHandle>(std::move(device), lengths, std::move(read_done),
                                           std::move(write_done), std::move(cancelled)),
        0};
}

}  // namespace board
