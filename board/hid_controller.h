// SPDX-License-Identifier: MIT
// The HID device controller: the list of HID devices present, device-change notifications,
// enumeration, check-out of one device, a writer and a reader per checked-out device and
// release. Runs on the thread of the EventLoop it is given; only its writers and readers run
// elsewhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_watcher.h"
#include "event_loop.h"
#include "hid_backend.h"
#include "node_opener.h"

namespace board {

class DeviceReader;
class DeviceWriter;
class HidController;

/// Whether a checked-out device could be opened for reading and writing.
enum class Access {
    ReadWrite,  ///< opened: reports can be written and read
    Denied,     ///< refused for want of permission (EACCES, EPERM)
    Failed,     ///< not opened for any other cause (gone, busy, not a HID node, ...)
    Opening,    ///< the system has held the open back for longer than the controller waits
};

/// How the writes to a device are going.
enum class WriteStatus {
    Responding,  ///< every write has gone through, or none has completed yet
    Failed,      ///< a write failed or was cut short, and the newest report is still owed
    Stalled,     ///< a write has not completed after HidController::kWriteStallTime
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
    /// What the backend opens it by (the hidraw node on Linux), as enumeration listed it.
    const std::string& Path() const { return info_.path; }
    bool PluggedIn() const { return plugged_in_; }
    bool CheckedOut() const { return checked_out_; }

    /// What the read/write open at check-out, or its latest retry, gave: Opening while the
    /// system holds that open back. Failed while the device is not checked out.
    Access AccessState() const;
    /// errno-style cause of the failed read/write open (EACCES, ...), or 0.
    int AccessError() const { return access_error_; }
    /// The system's short text for AccessError() ("Input/output error"), or empty.
    std::string AccessErrorText() const;
    /// What the system's backend suggests when the open is Denied (HidBackend::NoPermissionAdvice).
    std::string NoPermissionAdvice() const;
    /// Whether a reader thread is running for this device. A reader whose open failed, or
    /// that ended by itself, is opened again with the access retries.
    bool HasReader() const;
    /// Whether the reader of a device just checked out is still to be started.
    bool ReaderStartQueued() const { return reader_start_ != nullptr; }
    /// Whether input reports the reader has taken wait for the loop's thread.
    bool InputPending() const;
    /// errno-style cause of the reader's latest failed open (EMFILE, ...), or 0.
    int ReaderError() const { return reader_error_; }

    /// Hands @p length bytes over to the device's writer as one output report and returns at
    /// once, opening the device first if needed. The first report after the check-out goes to
    /// the writer at once; later ones reach it together, after their turn of the event loop,
    /// so that a burst of changes wakes it once: the first of them, and the newest. While a write
    /// is in progress the report waits, and a newer one replaces it. A report whose write fails
    /// stays owed and is written again until it, or a newer one, goes through. Loop thread only.
    void SubmitOutputReport(const std::uint8_t* data, std::size_t length);

    /// Writes @p length bytes as one output report and waits for the write, opening the
    /// device first if needed. Returns true when every byte was written; @p written
    /// (optional) receives the number of bytes written. A failed write leaves errno as the
    /// write left it on the writer's thread. Waits for as long as the board takes:
    /// for tools; a window uses SubmitOutputReport(). Loop thread only.
    bool WriteOutputReport(const std::uint8_t* data, std::size_t length,
                           std::size_t* written = nullptr);

    /// Whether a report is being written or waits to be (owed after a failure included), or a
    /// completed write is not yet in WriteState().
    bool WritePending() const;
    /// How the writes are going; Responding while the device has no writer, and again only
    /// once the newest report has been written.
    WriteStatus WriteState() const { return write_status_; }
    /// errno-style cause of the latest failed write while WriteState() is Failed (EIO,
    /// ETIMEDOUT, ...); 0 otherwise.
    int WriteError() const;

private:
    friend class HidController;
    HidDevice(HidController& controller, HidDeviceInfo info);

    void CloseHandles();
    /// Opens the write handle if there is none: through the controller for a checked-out
    /// device, so that it gets its reader too. Returns whether there is a writer.
    bool EnsureWriter();
    void HandOverOutgoing();
    void WritesCompleted();
    void RefreshWriteStatus();
    /// Keeps the stall check ticking while writes are under way or owed.
    void WatchWrites();
    void CheckStall();
    void SetWriteStatus(WriteStatus status);

    HidController& controller_;
    HidDeviceInfo info_;
    bool plugged_in_ = true;
    bool checked_out_ = false;
    int access_error_ = 0;
    int reader_error_ = 0;
    std::chrono::steady_clock::time_point reader_started_;
    WriteStatus write_status_ = WriteStatus::Responding;
    std::unique_ptr<DeviceWriter> writer_;
    /// Reports of this turn of the event loop not yet handed to the writer: the first, and
    /// the newest.
    std::vector<std::vector<std::uint8_t>> outgoing_;
    std::unique_ptr<Subscription> hand_over_;
    bool first_after_check_out_ = false;          // the next report is handed over at once
    std::unique_ptr<Subscription> reader_start_;  // the reader starts after the first report
    std::unique_ptr<HidHandle> reader_handle_;    // opened at check-out, for that reader
    std::unique_ptr<Subscription> stall_check_;   // ticks while writes come and go
    std::unique_ptr<Subscription> stall_check_end_;
    std::unique_ptr<DeviceReader> reader_;
    // Opens the system held back past the controller's wait; their results come later.
    std::unique_ptr<NodeOpener::Request> writer_open_;
    std::unique_ptr<NodeOpener::Request> reader_open_;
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

    /// A write that has not completed after this long makes the device Stalled.
    static constexpr std::chrono::milliseconds kWriteStallTime{1000};
    /// How often a checked-out device that is not fully open is tried again, besides on
    /// every watcher notification; also the least time between two starts of its reader.
    static constexpr std::chrono::milliseconds kAccessRetryInterval{1000};
    /// How long the loop's thread waits for the system to open a checked-out device's node by
    /// default. Past it the device is Opening, the loop goes on, and the open's result counts
    /// as a retry's when it comes.
    static constexpr std::chrono::milliseconds kOpenWait{100};

    /// Starts @p watcher, builds the device list and queues the first device-change
    /// notification on @p loop. Must be created on the loop's thread; @p backend,
    /// @p watcher and @p loop must outlive the controller.
    HidController(HidBackend& backend, DeviceWatcher& watcher, EventLoop& loop);
    /// Stops the watcher, every reader and every writer, and closes every device. Waits for
    /// none of them: a write or read in progress ends on its own thread, which then closes its
    /// handle. @p backend must outlive those handles.
    ~HidController();
    HidController(const HidController&) = delete;
    HidController& operator=(const HidController&) = delete;

    void SetOnDeviceChange(DeviceChangeEvent handler) { on_device_change_ = std::move(handler); }
    void SetOnEnumerate(EnumerateEvent handler) { on_enumerate_ = std::move(handler); }
    void SetOnDeviceData(DeviceDataEvent handler) { on_device_data_ = std::move(handler); }
    void SetOnWriteStatusChange(WriteStatusEvent handler) {
        on_write_status_change_ = std::move(handler);
    }
    /// How long to wait for the system to open a checked-out device's node (kOpenWait unless
    /// set; kWaitForever: until the open returns, for tools that have nothing else to do).
    void SetOpenWait(std::chrono::milliseconds wait) { open_wait_ = wait; }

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
    HidDevice* At(std::size_t idx) const { return devices_.at(idx).get(); }

private:
    friend class HidDevice;

    /// Refreshes the list from a full listing; returns true when a device was added or removed.
    bool Rescan();
    /// Refreshes the list for the nodes @p changes names only; returns as Rescan() does.
    bool ApplyChanges(const DeviceChanges& changes);
    /// Marks the plugged-in devices on @p path gone; returns whether there was one.
    bool MarkGone(const std::string& path);
    /// Removes the devices that have gone and are not checked out.
    void DropGone();
    void RaiseDeviceChange();
    /// Opens what a checked-out device lacks: its write handle and, with a data handler set,
    /// its reader. An open the system holds back past the open wait goes on without the loop's
    /// thread, and its result is taken when it comes.
    void OpenForUse(HidDevice& device);
    void OpenWriter(HidDevice& device);
    void OpenReader(HidDevice& device);
    using LateOpen = void (HidController::*)(HidDevice&, OpenResult);
    /// Asks the opener's thread to open @p device's node; @p late takes a result that comes
    /// after the open wait.
    std::unique_ptr<NodeOpener::Request> AskOpen(HidDevice& device, LateOpen late);
    /// Waits for @p request up to the open wait. Returns the result; or nothing, having stored
    /// into @p pending the open that goes on.
    std::optional<OpenResult> AwaitOpen(std::unique_ptr<NodeOpener::Request> request,
                                        std::unique_ptr<NodeOpener::Request>& pending);
    /// Makes @p opened the device's write handle, given to @p started when the writer's thread
    /// has been started already; or notes why it did not open.
    void TakeWriteHandle(HidDevice& device, OpenResult opened,
                         std::unique_ptr<DeviceWriter> started = nullptr);
    /// Opens the reader's handle of a device that has just got its writer (through @p asked,
    /// when that open has been asked for already), and queues the reader's start behind the
    /// reports the program hands over at once.
    void PrepareReader(HidDevice& device, std::unique_ptr<NodeOpener::Request> asked = nullptr);
    void StartReader(HidDevice& device, std::unique_ptr<HidHandle> handle);
    /// The results of opens the system held back.
    void WriterOpenedLate(HidDevice& device, OpenResult opened);
    void ReaderOpenedLate(HidDevice& device, OpenResult opened);
    bool NeedsRetry(const HidDevice& device) const;
    /// Re-opens checked-out devices that lack access or a reader; returns true if one that
    /// lacked access has it now.
    bool RetryAccess();
    void RetryTick();
    /// Arms the periodic retry while a device needs it.
    void ArmRetry();
    void ReaderEnded(HidDevice& device);
    void DeliverReport(HidDevice& device, const std::vector<std::uint8_t>& report);
    bool Listed(const HidDevice* device) const;

    HidBackend& backend_;
    DeviceWatcher& watcher_;
    EventLoop& loop_;
    NodeOpener opener_;  // outlives the devices' requests
    std::chrono::milliseconds open_wait_ = kOpenWait;
    std::vector<std::unique_ptr<HidDevice>> devices_;
    DeviceChangeEvent on_device_change_;
    EnumerateEvent on_enumerate_;
    DeviceDataEvent on_device_data_;
    WriteStatusEvent on_write_status_change_;
    bool handling_change_ = false;
    std::unique_ptr<Subscription> first_notification_;
    std::unique_ptr<Subscription> retry_timer_;
    std::unique_ptr<Subscription> retry_disarm_;
};

}  // namespace board
