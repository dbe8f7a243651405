// SPDX-License-Identifier: MIT
// What the HID controller needs from the operating system's HID services.
// Implemented by each system's back end (hidapi on hidraw; SetupAPI and hid.dll) and, for
// tests, in memory.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access_advice.h"

namespace board {

/// One HID device as enumeration reports it.
struct HidDeviceInfo {
    std::string path;      ///< what Open() takes
    std::string instance;  ///< tells apart two devices that came and went on the same path
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;

    /// Identity of the device across rescans.
    std::string Key() const { return path + '\n' + instance; }
};

/// Read() timeout that waits until a report comes, the handle fails or CancelRead() is called.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

/// An open device handle. A handle is used by one thread at a time (CancelRead() excepted); the
/// controller opens one for the reader and another for writes so that no handle is ever shared
/// between threads. Destroying a handle closes it on the destroying thread.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    /// Writes one output report; @p data starts with the report ID (0 for unnumbered reports).
    /// Blocks until the system has taken or refused it. Returns the number of bytes written, or
    /// -1 with errno set to the cause (ETIMEDOUT when the board did not take it in time, EIO,
    /// ENODEV, ...).
    virtual int Write(const std::uint8_t* data, std::size_t length) = 0;

    /// Waits up to @p timeout (0: not at all; kWaitForever: without limit) for one input
    /// report and stores it into @p buffer with the report ID first (0 for a device without
    /// numbered reports), truncated to @p capacity. Returns the number of bytes stored (report
    /// ID included), 0 on timeout or once CancelRead() has been called, -1 on failure (the
    /// device has gone or cannot be read).
    virtual int Read(std::uint8_t* buffer, std::size_t capacity,
                     std::chrono::milliseconds timeout) = 0;

    /// Ends a Read() in progress on another thread at once, and makes every later Read() return
    /// 0 without waiting. Thread-safe and never blocks.
    virtual void CancelRead() = 0;

    /// Largest input report the device sends, report ID byte included, as learnt when the
    /// handle was opened.
    virtual std::size_t InputReportLength() const = 0;

    /// How many unread input reports the system keeps for this handle: once that many wait,
    /// it drops the reports that come after them, so the newest are the ones lost. 0 where
    /// the system does not say which reports it drops, or keeps no such bound.
    virtual std::size_t KeepsNewestUpTo() const { return 0; }

    /// Asks the device for its current input report (a GET_REPORT request), on the calling
    /// thread; blocks until the device answers or the system gives up on it. @p buffer[0]
    /// holds the ID of the report to ask for (0 for a device without numbered reports); the
    /// answer is stored as Read() stores a report, truncated to @p capacity. Returns the bytes
    /// stored, or -1 with errno set: ENOTSUP where this system offers no such request, EIO (or
    /// another cause) when the device refused or did not answer.
    virtual int GetInputReport(std::uint8_t* buffer, std::size_t capacity) {
        (void)buffer;
        (void)capacity;
        errno = ENOTSUP;
        return -1;
    }
};

/// Result of HidBackend::Open().
struct OpenResult {
    std::unique_ptr<HidHandle> handle;  ///< null on failure
    int error = 0;  ///< errno-style cause when handle is null (EACCES, ENOENT, ...)
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    /// Lists the HID devices present, in the order the system reports them.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;

    /// The device at @p path as Enumerate() would list it, or nothing if there is none there.
    /// Backends that can look at one device cheaply say so here; this one lists them all.
    virtual std::optional<HidDeviceInfo> Describe(const std::string& path) {
        for (HidDeviceInfo& info : Enumerate()) {
            if (info.path == path) return std::move(info);
        }
        return std::nullopt;
    }

    /// Opens the device at @p path for reading and writing.
    virtual OpenResult Open(const std::string& path) = 0;

    /// What a user whose device at @p path refused to open for want of permission (EACCES)
    /// can do about it on this system: in a few words ("install the udev rule") and in full;
    /// both empty where there is nothing to suggest.
    virtual AccessAdvice NoPermissionAdvice(const std::string& path) const {
        (void)path;
        return {};
    }
};

}  // namespace board
