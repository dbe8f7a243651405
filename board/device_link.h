// SPDX-License-Identifier: MIT
// One listed device's link: its handles, its opens, its writer and reader, and their retries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_loop.h"
#include "hid_backend.h"
#include "node_opener.h"

namespace board {

class DeviceReader;
class DeviceWriter;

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
    Stalled,     ///< a write has not completed after DeviceLink::kWriteStallTime
};

/// The link to one device of the controller's list: whether its node is still there, whether
/// the program has it checked out, and, while it has, the handles the device is opened with, the
/// opens the system holds back, its writer and reader threads and the retries of what did not
/// open. The controller decides when a device is checked out, checked in or gone and when its
/// retries are due; the link does the rest and tells the controller through its Events. Loop
/// thread only.
class DeviceLink {
public:
    /// A write that has not completed after this long makes the device Stalled.
    static constexpr std::chrono::milliseconds kWriteStallTime{1000};
    /// The least time between two starts of the reader, and the controller's retry interval.
    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    /// What every link of one controller shares. The controller owns it and may change the
    /// settings at any time; each open and retry reads them afresh.
    struct Context {
        HidBackend& backend;
        EventLoop& loop;
        NodeOpener& opener;
        /// How long to wait for the system to open the node (kWaitForever: until it returns).
        std::chrono::milliseconds open_wait;
        /// Whether a checked-out device gets a reader.
        bool read_reports = false;
    };

    /// What the link tells its controller, on the loop's thread.
    struct Events {
        /// One input report, the report ID byte first.
        std::function<void(const std::vector<std::uint8_t>& report)> report;
        /// The reader ended by itself, its handle closed (often the first sign that the device
        /// has gone). RestartReader() opens it again. The call may check the device in, or
        /// drop the link: the link does nothing after it.
        std::function<void()> reader_ended;
        /// An open the system held back has finished: the device is no longer Opening. The
        /// call may check the device in, or drop the link: the link does nothing after it.
        std::function<void()> opening_ended;
        /// WriteState() changed while checked out. A notice only: the call must not check the
        /// device in.
        std::function<void()> write_status_changed;
        /// Something did not open: Retry() is due until NeedsRetry() is false.
        std::function<void()> retry_wanted;
    };

    /// A plugged-in device, not checked out. @p context must outlive the link.
    DeviceLink(HidDeviceInfo info, Context& context, Events events);
    /// Stops the reader and the writer and drops the opens in progress, waiting for none of them.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    /// The device as enumeration listed it.
    const HidDeviceInfo& Info() const { return info_; }
    /// True until MarkGone().
    bool PluggedIn() const { return plugged_in_; }
    /// True from CheckOut() to CheckIn().
    bool CheckedOut() const { return checked_out_; }

    // What the controller drives.

    /// The node has gone: closes everything. The device stays checked out if it was.
    void MarkGone();
    /// Marks the device checked out and opens it: for writing, and with Context::read_reports
    /// for reading too. Each open waits up to Context::open_wait; one the system holds back
    /// longer goes on, and its result is taken when it comes (Events::opening_ended for the
    /// write open). The reader starts once the reports handed over at once are on their way.
    void CheckOut();
    /// Closes everything and forgets the access errors; the device is no longer checked out.
    void CheckIn();
    /// Whether a checked-out, plugged-in device lacks access or (with Context::read_reports)
    /// a reader, with no open of its own under way.
    bool NeedsRetry() const;
    /// Opens what the device lacks, if NeedsRetry() (a reader that started moments ago is left
    /// for a later retry). Returns true when the device lacked access and has it now.
    bool Retry();
    /// After Events::reader_ended: opens the reader again unless it ended moments after its
    /// start, and asks for retries while it lacks one.
    void RestartReader();

    // What HidDevice shows the program; see there.

    Access AccessState() const;
    int AccessError() const { return access_error_; }
    std::string AccessErrorText() const;
    AccessAdvice NoPermissionAdvice() const;
    bool HasReader() const;
    bool ReaderStartQueued() const { return reader_start_ != nullptr; }
    bool InputPending() const;
    int ReaderError() const { return reader_error_; }
    void SubmitOutputReport(const std::uint8_t* data, std::size_t length);
    bool WriteOutputReport(const std::uint8_t* data, std::size_t length, std::size_t* written);
    bool WritePending() const;
    WriteStatus WriteState() const { return write_status_; }
    int WriteError() const;

private:
    void CloseHandles();
    /// Opens what a checked-out device lacks: its write handle and its reader.
    void OpenForUse();
    void OpenWriter();
    void OpenReader();
    using LateOpen = void (DeviceLink::*)(OpenResult);
    /// Asks the opener's thread to open the node; @p late takes a result that comes after the
    /// open wait.
    std::unique_ptr<NodeOpener::Request> AskOpen(LateOpen late);
    /// Waits for @p request up to the open wait. Returns the result; or nothing, having stored
    /// into @p pending the open that goes on.
    std::optional<OpenResult> AwaitOpen(std::unique_ptr<NodeOpener::Request> request,
                                        std::unique_ptr<NodeOpener::Request>& pending);
    /// Makes @p opened the write handle, given to @p started when the writer's thread has been
    /// started already; or notes why it did not open.
    void TakeWriteHandle(OpenResult opened, std::unique_ptr<DeviceWriter> started = nullptr);
    /// Opens the reader's handle once the writer is there (through @p asked, when that open
    /// has been asked for already), and queues the reader's start behind the reports the
    /// program hands over at once.
    void PrepareReader(std::unique_ptr<NodeOpener::Request> asked = nullptr);
    void StartReader(std::unique_ptr<HidHandle> handle);
    /// The results of opens the system held back.
    void WriterOpenedLate(OpenResult opened);
    void ReaderOpenedLate(OpenResult opened);
    void ReaderEnded();
    /// Opens the write handle if there is none: with the reader too for a checked-out device.
    /// Returns whether there is a writer.
    bool EnsureWriter();
    void HandOverOutgoing();
    void WritesCompleted();
    void RefreshWriteStatus();
    /// Keeps the stall check ticking while writes are under way or owed.
    void WatchWrites();
    void CheckStall();
    void SetWriteStatus(WriteStatus status);

    const HidDeviceInfo info_;
    Context& context_;
    const Events events_;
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
    // Opens the system held back past the open wait; their results come later.
    std::unique_ptr<NodeOpener::Request> writer_open_;
    std::unique_ptr<NodeOpener::Request> reader_open_;
};

}  // namespace board
