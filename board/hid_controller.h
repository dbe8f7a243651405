// SPDX-License-Identifier: MIT
// The HID device controller: the list of HID devices present, device-change notifications,
// enumeration, check-out of one device, synchronous writes, a reader per checked-out device
// and release. Runs on the thread of the EventLoop it is given; only its readers run elsewhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device_watcher.h"
#include "event_loop.h"
#include "hid_backend.h"

namespace board {

class DeviceReader;

/// Whether a checked-out device could be opened for reading and writing.
enum class Access {
    ReadWrite,  ///< opened: reports can be written and read
    Denied,     ///< refused for want of permission (EACCES, EPERM)
    Failed,     ///< not opened for any other cause (gone, busy, not a HID node, ...)
};

/// One HID device in the controller's list. Owned by the controller; the program holds a
/// pointer to it from check-out until it checks it in again.
class HidDevice {
public:
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    std::uint16_t VendorID() const { return info_.vendor_id; }
    std::uint16_t ProductID() const { return info_.product_id; }
    bool PluggedIn() const { return plugged_in_; }
    bool CheckedOut() const { return checked_out_; }

    /// What the read/write open at check-out, or its latest retry, gave. Failed while the
    /// device is not checked out.
    Access AccessState() const;
    /// errno-style cause of the failed read/write open (EACCES, ...), or 0.
    int AccessError() const { return access_error_; }
    /// Whether a reader thread is running for this device.
    bool HasReader() const { return reader_ != nullptr; }

    /// Writes @p length bytes as one output report, synchronously, opening the write handle
    /// first if needed. Returns true when every byte was written; @p written (optional)
    /// receives the number of bytes written. Loop thread only.
    bool WriteOutputReport(const std::uint8_t* data, std::size_t length,
                           std::size_t* written = nullptr);

private:
    friend class HidController;
    HidDevice(HidBackend& backend, HidDeviceInfo info);

    void CloseHandles();

    HidBackend& backend_;
    HidDeviceInfo info_;
    bool plugged_in_ = true;
    bool checked_out_ = false;
    int access_error_ = 0;
    std::unique_ptr<HidHandle> write_handle_;
    std::unique_ptr<DeviceReader> reader_;
};

class HidController {
public:
    using DeviceChangeEvent = std::function<void()>;
    /// Visit of one plugged-in device at list position idx; return false to stop the walk.
    using EnumerateEvent = std::function<bool(HidDevice& device, int idx)>;
    /// One input report: the report ID byte, then @p size data bytes at @p data.
    using DeviceDataEvent = std::function<void(HidDevice& device, std::uint8_t report_id,
                                               const std::uint8_t* data, std::size_t size)>;

    static constexpr std::chrono::milliseconds kDevThreadSleepTime{100};

    /// Starts @p watcher, builds the device list and queues the first device-change
    /// notification on @p loop. Must be created on the loop's thread; @p backend,
    /// @p watcher and @p loop must outlive the controller.
    HidController(HidBackend& backend, DeviceWatcher& watcher, EventLoop& loop);
    /// Stops the watcher and every reader (waiting for them) and closes every device.
    ~HidController();
    HidController(const HidController&) = delete;
    HidController& operator=(const HidController&) = delete;

    void SetOnDeviceChange(DeviceChangeEvent handler) { on_device_change_ = std::move(handler); }
    void SetOnEnumerate(EnumerateEvent handler) { on_enumerate_ = std::move(handler); }
    void SetOnDeviceData(DeviceDataEvent handler) { on_device_data_ = std::move(handler); }

    /// Visits, in list order, every plugged-in device with OnEnumerate until a visit returns
    /// false. Returns the number of devices visited.
    int Enumerate();

    /// Stores into @p device the device at @p idx and marks it checked out, provided @p idx
    /// is in the list and the device is plugged in and not checked out; otherwise stores
    /// nullptr. Opens it for reading and writing and, if that works and an OnDeviceData
    /// handler is set, starts its reader. Returns whether a device was checked out.
    bool CheckOutByIndex(HidDevice*& device, int idx);

    /// Gives back a checked-out device: stops its reader (waiting for it, while dropping any
    /// report it is handing over), closes its handles and, if it is no longer plugged in,
    /// removes it from the list. Sets @p device to nullptr.
    void CheckIn(HidDevice*& device);

    /// Rescans the system's devices now, as a watcher notification does: raises
    /// OnDeviceChange when a device was added or removed, or when a checked-out device that
    /// could not be opened for reading and writing can be now (its permissions changed).
    void DeviceChange();

    std::size_t Count() const { return devices_.size(); }
    HidDevice* At(std::size_t idx) const { return devices_.at(idx).get(); }

private:
    /// Refreshes the list; returns true when a device was added or removed.
    bool Rescan();
    void RaiseDeviceChange();
    /// Opens a checked-out device's write handle and, with a data handler set, its reader.
    void OpenForUse(HidDevice& device);
    /// Re-opens checked-out devices that lacked access; returns true if one can be opened now.
    bool RetryAccess();
    void DeliverReport(HidDevice& device, const std::vector<std::uint8_t>& report);

    HidBackend& backend_;
    DeviceWatcher& watcher_;
    EventLoop& loop_;
    std::vector<std::unique_ptr<HidDevice>> devices_;
    DeviceChangeEvent on_device_change_;
    EnumerateEvent on_enumerate_;
    DeviceDataEvent on_device_data_;
    bool handling_change_ = false;
    std::unique_ptr<Subscription> first_notification_;
};

}  // namespace board
