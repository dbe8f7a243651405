// SPDX-License-Identifier: MIT
#include "device_link.h"

#include <cerrno>
#include <functional>
#include <system_error>

#include "cause_text.h"
#include "device_reader.h"
#include "device_writer.h"

namespace board {
namespace {

/// How often a pending write is looked at for a stall.
constexpr auto kStallCheckInterval = DeviceLink::kWriteStallTime / 10;
/// A reader that ended sooner than this after its start is not started again at once. Half
/// the retry interval, so that a retry tick that comes a little early still starts it.
constexpr auto kReaderRestartGap = DeviceLink::kRetryInterval / 2;

bool StartedMomentsAgo(std::chrono::steady_clock::time_point started) {
    return std::chrono::steady_clock::now() - started < kReaderRestartGap;
}

int ErrorOf(const OpenResult& failed) {
    return failed.error != 0 ? failed.error : EIO;
}

}  // namespace

DeviceLink::DeviceLink(HidDeviceInfo info, Context& context, Events events)
    : info_(std::move(info)), context_(context), events_(std::move(events)) {}

DeviceLink::~DeviceLink() {
    CloseHandles();
}

void DeviceLink::MarkGone() {
    plugged_in_ = false;
    CloseHandles();
}

void DeviceLink::CheckOut() {
    checked_out_ = true;
    // Both opens are asked for at once, and the writer's thread starts meanwhile: the reader's
    // open, the writer's start and the writer's open overlap.
    std::unique_ptr<NodeOpener::Request> for_writes = AskOpen(&DeviceLink::WriterOpenedLate);
    std::unique_ptr<NodeOpener::Request> for_reads =
        context_.read_reports ? AskOpen(&DeviceLink::ReaderOpenedLate) : nullptr;
    auto writer = std::make_unique<DeviceWriter>(
        context_.loop, std::bind_front(&DeviceLink::WritesCompleted, this));
    if (std::optional<OpenResult> opened = AwaitOpen(std::move(for_writes), writer_open_)) {
        TakeWriteHandle(std::move(*opened), std::move(writer));
    }
    first_after_check_out_ = writer_ != nullptr;
    if (writer_) {
        PrepareReader(std::move(for_reads));
    }
}

void DeviceLink::CheckIn() {
    CloseHandles();
    checked_out_ = false;
    access_error_ = 0;
    reader_error_ = 0;
}

void DeviceLink::CloseHandles() {
    writer_open_.reset();
    reader_open_.reset();
    reader_start_.reset();
    reader_handle_.reset();
    reader_.reset();
    first_after_check_out_ = false;
    hand_over_.reset();
    outgoing_.clear();
    stall_check_end_.reset();
    stall_check_.reset();
    writer_.reset();
    write_status_ = WriteStatus::Responding;
}

bool DeviceLink::NeedsRetry() const {
    // An open that goes on is not asked for again: its result comes.
    return checked_out_ && plugged_in_ && !writer_open_ && !reader_open_ &&
           (access_error_ != 0 || (context_.read_reports && !HasReader()));
}

bool DeviceLink::Retry() {
    if (!NeedsRetry()) {
        return false;
    }
    const bool lacked_access = access_error_ != 0;
    if (!lacked_access && StartedMomentsAgo(reader_started_)) {
        return false;  // its reader ended moments after it started: not again so soon
    }
    OpenForUse();
    return lacked_access && access_error_ == 0;
}

void DeviceLink::RestartReader() {
    if (!StartedMomentsAgo(reader_started_)) {
        OpenReader();
    }
    if (NeedsRetry()) {
        events_.retry_wanted();
    }
}

void DeviceLink::OpenForUse() {
    OpenWriter();
    OpenReader();
}

std::unique_ptr<NodeOpener::Request> DeviceLink::AskOpen(LateOpen late) {
    return context_.opener.Ask(info_.path, std::bind_front(late, this));
}

std::optional<OpenResult> DeviceLink::AwaitOpen(std::unique_ptr<NodeOpener::Request> request,
                                                std::unique_ptr<NodeOpener::Request>& pending) {
    std::optional<OpenResult> opened = request->Wait(context_.open_wait);
    if (!opened) {
        pending = std::move(request);
    }
    return opened;
}

void DeviceLink::OpenWriter() {
    if (writer_ || writer_open_) {
        return;
    }
    std::optional<OpenResult> for_writes =
        AwaitOpen(AskOpen(&DeviceLink::WriterOpenedLate), writer_open_);
    if (for_writes) {
        TakeWriteHandle(std::move(*for_writes));
    }
}

void DeviceLink::TakeWriteHandle(OpenResult opened, std::unique_ptr<DeviceWriter> started) {
    if (!opened.handle) {
        access_error_ = ErrorOf(opened);
        events_.retry_wanted();
        return;
    }
    access_error_ = 0;
    if (started) {
        started->Attach(std::move(opened.handle));
        writer_ = std::move(started);
    } else {
        writer_ =
            std::make_unique<DeviceWriter>(std::move(opened.handle), context_.loop,
                                           std::bind_front(&DeviceLink::WritesCompleted, this));
    }
}

void DeviceLink::PrepareReader(std::unique_ptr<NodeOpener::Request> asked) {
    if (!writer_ || !context_.read_reports) {
        return;
    }
    // The reader's handle is opened now, so that the system keeps every report from here on;
    // its thread starts once what the program sends right after the check-out is on its way.
    if (!asked) {
        asked = AskOpen(&DeviceLink::ReaderOpenedLate);
    }
    std::optional<OpenResult> for_reads = AwaitOpen(std::move(asked), reader_open_);
    if (for_reads && for_reads->handle) {
        reader_handle_ = std::move(for_reads->handle);
    }
    reader_start_ = context_.loop.PostCancellable([this] {
        reader_start_.reset();
        OpenReader();
    });
}

void DeviceLink::OpenReader() {
    if (!context_.read_reports || !writer_ || HasReader() || reader_open_) {
        return;
    }
    reader_.reset();  // one that ended by itself
    std::unique_ptr<HidHandle> handle = std::move(reader_handle_);
    if (!handle) {
        std::optional<OpenResult> for_reads =
            AwaitOpen(AskOpen(&DeviceLink::ReaderOpenedLate), reader_open_);
        if (!for_reads) {
            return;
        }
        if (!for_reads->handle) {
            reader_error_ = ErrorOf(*for_reads);
            events_.retry_wanted();
            return;
        }
        handle = std::move(for_reads->handle);
    }
    StartReader(std::move(handle));
}

void DeviceLink::StartReader(std::unique_ptr<HidHandle> handle) {
    reader_error_ = 0;
    reader_started_ = std::chrono::steady_clock::now();
    reader_ = std::make_unique<DeviceReader>(std::move(handle), context_.loop, events_.report,
                                             std::bind_front(&DeviceLink::ReaderEnded, this));
}

void DeviceLink::WriterOpenedLate(OpenResult opened) {
    writer_open_.reset();
    TakeWriteHandle(std::move(opened));
    if (writer_) {
        // Its first report is the claim's, however late.
        first_after_check_out_ = true;
        PrepareReader();
    }
    events_.opening_ended();
}

void DeviceLink::ReaderOpenedLate(OpenResult opened) {
    reader_open_.reset();
    if (!opened.handle) {
        reader_error_ = ErrorOf(opened);
        events_.retry_wanted();
    } else if (reader_start_) {
        reader_handle_ = std::move(opened.handle);  // for the reader about to start
    } else if (!HasReader()) {
        StartReader(std::move(opened.handle));
    }
}

void DeviceLink::ReaderEnded() {
    reader_error_ = reader_->ReadError();
    reader_.reset();
    events_.reader_ended();
}

Access DeviceLink::AccessState() const {
    if (!checked_out_) return Access::Failed;
    if (!writer_ && writer_open_) return Access::Opening;
    if (access_error_ == 0) return Access::ReadWrite;
    return access_error_ == EACCES || access_error_ == EPERM ? Access::Denied : Access::Failed;
}

std::string DeviceLink::AccessErrorText() const {
    return access_error_ == 0 ? std::string() : CauseText(access_error_);
}

AccessAdvice DeviceLink::NoPermissionAdvice() const {
    return context_.backend.NoPermissionAdvice(info_.path);
}

bool DeviceLink::HasReader() const {
    return reader_ != nullptr && reader_->Running();
}

bool DeviceLink::InputPending() const {
    return reader_ != nullptr && reader_->Pending();
}

int DeviceLink::WriteError() const {
    return write_status_ == WriteStatus::Failed && writer_ ? writer_->Now().error : 0;
}

bool DeviceLink::EnsureWriter() {
    if (writer_ || !plugged_in_) {
        return writer_ != nullptr;
    }
    if (checked_out_) {
        OpenForUse();
        return writer_ != nullptr;
    }
    OpenResult opened = context_.backend.Open(info_.path);
    if (opened.handle) {
        writer_ =
            std::make_unique<DeviceWriter>(std::move(opened.handle), context_.loop,
                                           std::bind_front(&DeviceLink::WritesCompleted, this));
    }
    return writer_ != nullptr;
}

void DeviceLink::SubmitOutputReport(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length == 0 || !EnsureWriter()) {
        return;
    }
    DeviceWriter::Report report(data, data + length);
    if (first_after_check_out_) {
        // The claim's report goes out at once, not behind the repaint the claim causes.
        first_after_check_out_ = false;
        writer_->Submit(std::move(report));
        WatchWrites();
        return;
    }
    if (outgoing_.size() < 2) {
        outgoing_.push_back(std::move(report));
    } else {
        outgoing_.back() = std::move(report);  // the writer would keep only the newest
    }
    if (!hand_over_) {
        hand_over_ = context_.loop.PostCancellable([this] { HandOverOutgoing(); });
    }
    WatchWrites();
}

void DeviceLink::HandOverOutgoing() {
    hand_over_.reset();
    std::vector<DeviceWriter::Report> reports;
    reports.swap(outgoing_);
    for (DeviceWriter::Report& report : reports) {
        writer_->Submit(std::move(report));
    }
}

bool DeviceLink::WriteOutputReport(const std::uint8_t* data, std::size_t length,
                                   std::size_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (data == nullptr || length == 0 || !EnsureWriter()) {
        return false;
    }
    HandOverOutgoing();  // after the reports handed over before it
    const int n = writer_->WriteAndWait(DeviceWriter::Report(data, data + length));
    if (n < 0) {
        return false;  // errno as the write left it
    }
    if (written != nullptr) {
        *written = static_cast<std::size_t>(n);
    }
    return static_cast<std::size_t>(n) == length;
}

bool DeviceLink::WritePending() const {
    if (!writer_) {
        return false;
    }
    const DeviceWriter::Progress progress = writer_->Now();
    return !outgoing_.empty() || progress.writing || progress.waiting || progress.untold;
}

void DeviceLink::WritesCompleted() {
    RefreshWriteStatus();
    WatchWrites();
}

void DeviceLink::RefreshWriteStatus() {
    const DeviceWriter::Progress progress = writer_->Now();
    if (progress.writing &&
        std::chrono::steady_clock::now() - progress.writing_since >= kWriteStallTime) {
        SetWriteStatus(WriteStatus::Stalled);
    } else if (progress.failing) {
        SetWriteStatus(WriteStatus::Failed);
    } else if (!progress.writing) {
        SetWriteStatus(WriteStatus::Responding);
    }
    // A write under way that has not stalled leaves the status as the last one left it.
}

void DeviceLink::WatchWrites() {
    stall_check_end_.reset();
    if (!stall_check_) {
        stall_check_ = context_.loop.Every(kStallCheckInterval, [this] { CheckStall(); });
    }
}

void DeviceLink::CheckStall() {
    RefreshWriteStatus();
    const DeviceWriter::Progress progress = writer_->Now();
    if (outgoing_.empty() && !progress.writing && !progress.waiting && !stall_check_end_) {
        // Idle with nothing owed: the check ends, from a posted call, as a tick does not end
        // its own timer. It stays through a drag rather than being set up again for every
        // change, and through the pauses between tries of an owed report.
        stall_check_end_ = context_.loop.PostCancellable([this] {
            stall_check_.reset();
            stall_check_end_.reset();
        });
    }
}

void DeviceLink::SetWriteStatus(WriteStatus status) {
    if (status == write_status_) {
        return;
    }
    write_status_ = status;
    if (checked_out_) {
        events_.write_status_changed();
    }
}

}  // namespace board
