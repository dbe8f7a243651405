// SPDX-License-Identifier: MIT
// An in-memory HID backend: devices are plugged, unplugged, fed input reports and made to fail
// by the test; every write is recorded. Thread-safe: readers run on their own threads.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/hid_backend.h"

namespace fakes {

using Report = std::vector<std::uint8_t>;

struct PlugOptions {
    int open_error = 0;            ///< errno returned by Open(), 0 = opens fine
    int write_result = -2;         ///< forced result of Write(): -2 = write everything; -1 fails
    int write_error = EIO;         ///< errno of a failing Write()
    bool read_fails = false;       ///< Read() returns -1 at once
    int read_error = EIO;          ///< errno of a failing Read()
    std::size_t input_length = 9;  ///< declared input report length, report ID included
    /// Open() calls that succeed before open_error applies (0: it applies at once).
    int opens_before_error = 0;
    /// Read() returns the whole report's length even when it stored less (a lying driver).
    bool overstate_reads = false;
    /// Run at the start of every Open() on the device's path / Write() on its handles, on the
    /// calling thread and without the backend's lock: they may unplug or plug devices.
    std::function<void()> on_open = nullptr;
    std::function<void()> on_write = nullptr;
    /// Write() waits until ReleaseWrites(), as a write to a board that stopped reading does.
    bool hold_writes = false;
};

class FakeHidBackend final : public board::HidBackend {
public:
    FakeHidBackend();
    /// Lets every held write go and waits until every handle has been closed: a reader or a
    /// writer that was not waited for still ends on its own thread.
    ~FakeHidBackend() override;

    /// Adds a device at the end of the system's list; returns its path.
    std::string Plug(std::uint16_t vendor_id, std::uint16_t product_id, PlugOptions options = {});
    /// Adds a device on an existing path, as a replug that reuses the node does.
    std::string PlugAt(const std::string& path, std::uint16_t vendor_id, std::uint16_t product_id,
                       PlugOptions options = {});
    /// Removes a device: its handles fail from now on, a held write among them.
    void Unplug(const std::string& path);

    /// Queues one input report (report ID first) for the device's readers.
    void PushInput(const std::string& path, Report report);
    /// Changes how later calls on the device behave.
    void SetOpenError(const std::string& path, int error);
    void SetWriteResult(const std::string& path, int result);
    void SetWriteError(const std::string& path, int error);
    void SetReadFails(const std::string& path, bool fails);
    /// From now on Write() on the device waits until ReleaseWrites(); a write already waiting
    /// goes on with the result SetWriteResult() gave.
    void HoldWrites(const std::string& path);
    void ReleaseWrites(const std::string& path);
    /// Write() calls waiting inside the device now.
    int WritesHeld(const std::string& path) const;
    /// From now on Open() on any path waits until ReleaseOpens(), as every hidraw open on a
    /// machine does while a write waits in the kernel; then it opens what is there by then.
    void HoldOpens();
    void ReleaseOpens();
    /// Open() calls waiting now.
    int OpensHeld() const;

    /// Every report written to the device, in order.
    std::vector<Report> Writes(const std::string& path) const;
    std::size_t WriteCount(const std::string& path) const { return Writes(path).size(); }
    /// Writes to all devices, in order, with the path they went to.
    std::vector<std::pair<std::string, Report>> AllWrites() const;
    /// Number of writes to all devices so far, and the latest of them.
    std::size_t TotalWrites() const;
    std::pair<std::string, Report> LastWrite() const;
    /// Handles currently open (on any device).
    int OpenHandles() const;
    /// Input reports taken from the queue by a reader so far.
    std::size_t InputsConsumed(const std::string& path) const;
    /// Write() calls on the device so far, failed ones included.
    int WriteAttempts(const std::string& path) const;
    /// Open() calls on the path so far, failed ones included.
    int OpenCalls(const std::string& path) const;
    /// Read() calls on the device so far.
    int ReadAttempts(const std::string& path) const;
    /// Whether a reader is blocked in Read() on the device with no report queued: every
    /// report it took before has been handed over and handled.
    bool ReaderWaiting(const std::string& path) const;

    // board::HidBackend
    std::vector<board::HidDeviceInfo> Enumerate() override;
    std::optional<board::HidDeviceInfo> Describe(const std::string& path) override;
    /// Full listings and single-node looks taken so far.
    int Enumerations() const;
    int Descriptions() const;
    board::OpenResult Open(const std::string& path) override;
    board::AccessAdvice NoPermissionAdvice(const std::string& /*path*/) const override {
        return no_permission_advice_;
    }
    /// What NoPermissionAdvice() says from now on (empty until then). Before the controller
    /// starts only.
    void SetNoPermissionAdvice(board::AccessAdvice advice) {
        no_permission_advice_ = std::move(advice);
    }

    struct DeviceState;

private:
    class Handle;

    board::AccessAdvice no_permission_advice_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<DeviceState>> present_;  // system order
    std::map<std::string, std::shared_ptr<DeviceState>> last_on_path_;
    std::vector<std::pair<std::string, Report>> writes_;
    int open_handles_ = 0;
    bool hold_opens_ = false;
    int opens_held_ = 0;
    int opens_in_progress_ = 0;
    std::condition_variable opens_released_;
    int enumerations_ = 0;
    std::map<std::string, int> open_calls_;
    int descriptions_ = 0;
    bool closing_ = false;
    std::condition_variable handle_closed_;
    int next_path_ = 0;
    int next_instance_ = 1;
    friend class Handle;
};

}  // namespace fakes
