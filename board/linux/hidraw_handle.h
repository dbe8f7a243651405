// SPDX-License-Identifier: MIT
// An open hidraw node: one descriptor for the reports, one eventfd that ends a wait for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/hid_backend.h"

namespace board {

/// Input report length assumed when a device's report descriptor declares none.
inline constexpr std::size_t kFallbackInputReportLength = 65;

/// Unread input reports hidraw keeps for each open file: its ring of 64 slots keeps one free,
/// and a report that finds the ring full is dropped.
inline constexpr std::size_t kHidrawKeptReports = 63;

/// The handle's input report length for @p descriptor: its largest input report, report ID
/// included, at most what the kernel buffers; kFallbackInputReportLength when it declares none.
std::size_t InputReportLengthOf(const std::vector<std::uint8_t>& descriptor);

/// Reads one input report with @p read, which stores up to the given length and returns the
/// bytes stored, 0 when there is nothing, negative on failure, and presents it report ID first:
/// as read when @p numbered_reports, else after a 0 put in place of the ID hidraw leaves out.
/// Truncated to @p capacity; returns the bytes stored, 0 or -1.
int ReadReportIdFirst(const std::function<int(std::uint8_t*, std::size_t)>& read,
                      bool numbered_reports, std::uint8_t* buffer, std::size_t capacity);

/// A HidHandle on a hidraw descriptor of its own. Reads sleep in poll() on the node and on an
/// eventfd that CancelRead() signals, so a reader wakes only for a report, a failure or a stop.
/// The kernel makes a hidraw close() wait for every write in progress on any hidraw node, and
/// while it waits, other programs' opens and writes of hidraw nodes wait behind it. So a handle
/// closed while another handle of the same node is inside a write leaves its descriptor to that
/// write, which closes it once it returns; nothing waits for the board. Closing takes no lock of
/// the process that is held across a system call.
class HidrawHandle final : public HidHandle {
public:
    /// Opens @p path read-write and reads its report descriptor, all on the one descriptor.
    /// Returns the handle, or null with the errno: ENOTTY when @p path is not a hidraw node.
    static OpenResult Open(const std::string& path);

    ~HidrawHandle() override;
    HidrawHandle(const HidrawHandle&) = delete;
    HidrawHandle& operator=(const HidrawHandle&) = delete;

    int Write(const std::uint8_t* data, std::size_t length) override;
    int Read(std::uint8_t* buffer, std::size_t capacity,
             std::chrono::milliseconds timeout) override;
    void CancelRead() override;
    std::size_t InputReportLength() const override { return input_length_; }
    std::size_t KeepsNewestUpTo() const override { return kHidrawKeptReports; }
    /// HIDIOCGINPUT: the kernel sends the device a GET_REPORT request and waits for its answer
    /// (up to 5 s on USB and uhid), and always puts the report ID first.
    int GetInputReport(std::uint8_t* buffer, std::size_t capacity) override;

private:
    class Node;

    HidrawHandle(std::shared_ptr<Node> node, int fd, int cancel_fd, bool numbered_reports,
                 std::size_t input_length)
        : node_(std::move(node)),
          fd_(fd),
          cancel_fd_(cancel_fd),
          numbered_reports_(numbered_reports),
          input_length_(input_length) {}

    /// Waits until the node is readable: 1, 0 on timeout or cancel, -1 on failure.
    int WaitReadable(std::chrono::milliseconds timeout) const;

    std::shared_ptr<Node> node_;  // shared by this process's handles of the same node
    int fd_;
    int cancel_fd_;
    bool numbered_reports_;
    std::size_t input_length_;
};

}  // namespace board
