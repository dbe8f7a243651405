// SPDX-License-Identifier: MIT
// The HID device controller: the list of HID devices present, device-change notifications,
// enumeration, check-out and release, and the retries of devices not fully open; each device's
// handles, writer and reader are its link's (device_link.h). Runs on the thread of the
// EventLoop it is given; only the links' writers, readers and opens run elsewhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_link.h"
#include "device_watcher.h"
#include "event_loop.h"
#include "hid_backend.h"
#include "node_opener.h"

namespace board {

/// One HID device in the controller's list: the program's view of its link. Owned by the
/// controller; the program holds a pointer to it from check-out until it checks it in again.
class HidDevice {
public:
    /// The view of @p link, which must outlive it. The controller makes one per listed device.
    explicit HidDevice(DeviceLink& link) : link_(link) {}
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    /// The vendor and product IDs from the device's HID attributes.
    std::uint16_t VendorID() const { return link_.Info().vendor_id; }
    std::uint16_t ProductID() const { return link_.Info().product_id; }
    /// What the backend opens it by (the hidraw node on Linux), as enumeration listed it.
    const std::string& Path() const { return link_.Info().path; }
    /// False once the system has said that the device has gone.
    bool PluggedIn() const { return link_.PluggedIn(); }
    /// Whether the program has it checked out (HidController::CheckOutByIndex).
    bool CheckedOut() const { return link_.CheckedOut(); }

    /// What the read/write open at check-out, or its latest retry, gave: Opening while the
    /// system holds that open back. Failed while the device is not checked out.
    Access AccessState() const { return link_.AccessState(); }
    /// errno-style cause of the failed read/write open (EACCES, ...), or 0.
    int AccessError() const { return link_.AccessError(); }
    /// The system's short text for AccessError() ("Input/output error"), or empty.
    std::string AccessErrorText() const { return link_.AccessErrorText(); }
    /// What the system's backend suggests when the open is Denied (HidBackend::NoPermissionAdvice).
    AccessAdvice NoPermissionAdvice() const { return link_.NoPermissionAdvice(); }
    /// Whether a reader thread is running for this device. A reader whose open failed, or
    /// that ended by itself, is opened again with the access retries.
    bool HasReader() const { return link_.HasReader(); }
    /// Whether the reader of a device just checked out is still to be started.
    bool ReaderStartQueued() const { return link_.ReaderStartQueued(); }
    /// Whether input reports the reader has taken wait for the loop's thread.
    bool InputPending() const { return link_.InputPending(); }
    /// errno-style cause of the reader's latest failed open (EMFILE, ...) or of the failed
    /// read that ended it (EIO, ...), until the reader starts again; or 0.
    int ReaderError() const { return link_.ReaderError(); }
    /// The system's short text for ReaderError(), or empty.
    std::string ReaderErrorText() const;

    /// Hands @p length bytes over to the device's writer as one output report and returns at
    /// once, opening the device first if needed. The first report after the check-out goes to
    /// the writer at once; later ones reach it together, after their turn of the event loop,
    /// so that a burst of changes wakes it once: the first of them, and the newest. While a write
    /// is in progress the report waits, and a newer one replaces it. A report whose write fails
    /// stays owed and is written again until it, or a newer one, goes through. Does nothing
    /// when the device has gone or cannot be opened, or while the system holds its open back.
    /// Loop thread only.
    void SubmitOutputReport(const std::uint8_t* data, std::size_t length) {
        link_.SubmitOutputReport(data, length);
    }

    /// Writes @p length bytes as one output report and waits for the write, opening the
    /// device first if needed. Returns true when every byte was written; @p written
    /// (optional) receives the number of bytes written. Returns false when the device cannot
    /// be opened; a failed write leaves errno as the write left it on the writer's thread.
    /// Waits for as long as the board takes: for tools; a window uses SubmitOutputReport().
    /// Loop thread only.
    bool WriteOutputReport(const std::uint8_t* data, std::size_t length,
                           std::size_t* written = nullptr) {
        return link_.WriteOutputReport(data, length, written);
    }

    /// Whether a report is being written or waits to be (owed after a failure included), or a
    /// completed write is not yet in WriteState().
    bool WritePending() const { return link_.WritePending(); }
    /// How the writes are going; Responding while the device has no writer, and again only
    /// once the newest report has been written.
    WriteStatus WriteState() const { return link_.WriteState(); }
    /// errno-style cause of the latest failed write while WriteState() is Failed (EIO,
    /// ETIMEDOUT, ...); 0 otherwise.
    int WriteError() const { return link_.WriteError(); }
    /// The system's short text for the cause of the latest failed write while WriteState() is
    /// Failed (EIO's for a write cut short without one); empty otherwise.
    std::string WriteErrorText() const;

private:
    DeviceLink& link_;
};

class HidController {
public:
    using DeviceChangeEvent = std::function<void()>;
    /// Visit of one plugged-in device at list position idx; return false to stop the walk.
    using EnumerateEvent = std::function<bool(HidDevice& device, int idx)>;
    /// One input report: the report ID byte, then @p size data bytes at @p data.
    using DeviceDataEvent = std::function<void(HidDevice& device, std::uint8_t report_id,
                                               const std::uint8_t* data, std::size_t size)>;
    /// A checked-out device's WriteState() changed.
    using WriteStatusEvent = std::function<void(HidDevice& device)>;
    /// A read from a checked-out device that is still there failed and ended its reader
    /// (ReaderError() says why, until the reader is started again right after the call); or,
    /// after that, a report came again (ReaderError() is 0), just before it is delivered.
    using ReadStatusEvent = std::function<void(HidDevice& device)>;

    /// A write that has not completed after this long makes the device Stalled.
    static constexpr std::chrono::milliseconds kWriteStallTime = DeviceLink::kWriteStallTime;
    /// How often a checked-out device that is not fully open is tried again, besides on
    /// every watcher notification; also the least time between two starts of its reader.
    static constexpr std::chrono::milliseconds kAccessRetryInterval = DeviceLink::kRetryInterval;
    /// How long the loop's thread waits for the system to open a checked-out device's node by
    /// default. Past it the device is Opening, the loop goes on, and the open's result counts
    /// as a retry's when it comes.
    static constexpr std::chrono::milliseconds kOpenWait{100};

    /// Starts @p watcher, builds the device list and queues the first device-change
    /// notification on @p loop. Must be created on the loop's thread; @p watcher and @p loop
    /// must outlive the controller. The controller shares in owning @p backend with the opens
    /// in progress (NodeOpener), which may outlive it.
    HidController(std::shared_ptr<HidBackend> backend, DeviceWatcher& watcher, EventLoop& loop);
    /// Stops the watcher, every reader and every writer, and closes every device. Waits for
    /// none of them: a write or read in progress ends on its own thread, which then closes its
    /// handle. A handle that uses its backend must keep what it uses alive itself.
    ~HidController();
    HidController(const HidController&) = delete;
    HidController& operator=(const HidController&) = delete;

    void SetOnDeviceChange(DeviceChangeEvent handler) { on_device_change_ = std::move(handler); }
    void SetOnEnumerate(EnumerateEvent handler) { on_enumerate_ = std::move(handler); }
    void SetOnDeviceData(DeviceDataEvent handler) {
        on_device_data_ = std::move(handler);
        link_context_.read_reports = on_device_data_ != nullptr;
    }
    void SetOnWriteStatusChange(WriteStatusEvent handler) {
        on_write_status_change_ = std::move(handler);
    }
    void SetOnReadStatusChange(ReadStatusEvent handler) {
        on_read_status_change_ = std::move(handler);
    }
    /// How long to wait for the system to open a checked-out device's node (kOpenWait unless
    /// set; kWaitForever: until the open returns, for tools that have nothing else to do).
    void SetOpenWait(std::chrono::milliseconds wait) { link_context_.open_wait = wait; }

    /// Visits, in list order, every plugged-in device with OnEnumerate until a visit returns
    /// false. Returns the number of devices visited.
    int Enumerate();

    /// Stores into @p device the device at @p idx and marks it checked out, provided @p idx
    /// is in the list and the device is plugged in and not checked out; otherwise stores
    /// nullptr. Opens it for writing and, if that works and an OnDeviceData handler is set,
    /// for reading too; the reader's thread starts once the reports handed over right after
    /// the check-out are on their way. Returns whether a device was checked out.
    bool CheckOutByIndex(HidDevice*& device, int idx);

    /// Gives back a checked-out device: stops its reader (dropping any report it is handing
    /// over) and its writer (dropping any report waiting), without waiting for a read or a
    /// write in progress; and if it is no longer plugged in, removes it from the list. Sets
    /// @p device to nullptr.
    void CheckIn(HidDevice*& device);

    /// Looks at the system's devices now, as a watcher notification does (only at the nodes
    /// the watcher's events named, when it knows them; otherwise at a full listing): raises
    /// OnDeviceChange when a device was added or removed, or when a checked-out device that
    /// could not be opened for reading and writing can be now (its permissions changed). The
    /// same happens when a checked-out device's reader ends by itself.
    void DeviceChange();

    std::size_t Count() const { return devices_.size(); }
    /// The device at list position @p idx; throws std::out_of_range past the end.
    HidDevice* At(std::size_t idx) const;

private:
    /// One entry of the list: a device's link and the program's view of it.
    struct ListedDevice;

    /// Refreshes the list from a full listing; returns true when a device was added or removed.
    bool Rescan();
    /// Refreshes the list for the nodes @p changes names only; returns as Rescan() does.
    bool ApplyChanges(const DeviceChanges& changes);
    void Append(const HidDeviceInfo& info);
    /// Marks the plugged-in devices on @p path gone; returns whether there was one.
    bool MarkGone(const std::string& path);
    /// Removes the devices that have gone and are not checked out.
    void DropGone();
    void RaiseDeviceChange();
    /// Retries what checked-out devices lack (DeviceLink::Retry); returns true if one that
    /// lacked access has it now.
    bool RetryAccess();
    void RetryTick();
    /// Arms the periodic retry while a device needs it.
    void ArmRetry();
    /// What a device's link tells the controller.
    DeviceLink::Events LinkEvents(ListedDevice& listed);
    void ReaderEnded(ListedDevice& listed);
    bool Lists(const ListedDevice* listed) const;

    const std::shared_ptr<HidBackend> backend_;  // shared with the opens in progress
    DeviceWatcher& watcher_;
    EventLoop& loop_;
    NodeOpener opener_;  // outlives the devices' requests
    DeviceLink::Context link_context_;
    std::vector<std::unique_ptr<ListedDevice>> devices_;
    DeviceChangeEvent on_device_change_;
    EnumerateEvent on_enumerate_;
    DeviceDataEvent on_device_data_;
    WriteStatusEvent on_write_status_change_;
    ReadStatusEvent on_read_status_change_;
    bool handling_change_ = false;
    std::unique_ptr<Subscription> first_notification_;
    std::unique_ptr<Subscription> retry_timer_;
    std::unique_ptr<Subscription> retry_disarm_;
};

}  // namespace board
