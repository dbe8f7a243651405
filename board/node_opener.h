// SPDX-License-Identifier: MIT
// Opens device nodes on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_loop.h"
#include "hid_backend.h"
#include "owned_thread.h"

namespace board {

/// Opens device nodes on a thread of its own, one after another in the order asked, so that an
/// open the system holds back holds up that thread and not the loop's. (Linux holds back every
/// hidraw open on the machine while a write to any hidraw node waits in the kernel: up to the
/// whole TCP retry time for a board on another machine whose link has died.)
class NodeOpener {
public:
    /// Runs on the loop's thread with the result of an open that finished after its caller
    /// stopped waiting for it.
    using Late = std::function<void(OpenResult)>;

    class Request;

    /// Opens on @p backend, which every open in progress shares in owning: one that the
    /// system holds back keeps it alive after the opener has gone. @p loop must outlive the
    /// opener.
    NodeOpener(std::shared_ptr<HidBackend> backend, EventLoop& loop);
    /// Drops the opens not yet begun. An open in progress finishes on the opener's thread, which
    /// then closes its handle and ends; it is not waited for. Loop thread only.
    ~NodeOpener();
    NodeOpener(const NodeOpener&) = delete;
    NodeOpener& operator=(const NodeOpener&) = delete;

    /// Asks for @p path to be opened, after the opens asked for before. @p late is kept for
    /// Request::Wait(). Loop thread only.
    std::unique_ptr<Request> Ask(const std::string& path, Late late);

private:
    struct Shared;
    struct Job;
    static void Run(const std::shared_ptr<Shared>& shared);

    OwnedThread<Shared> shared_;  // and the opener's thread
};

/// One open asked of a NodeOpener. Destroying it drops the open's result: one not yet begun is
/// never made, and the handle of one that finishes later is closed on the opener's thread.
class NodeOpener::Request {
public:
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    /// Waits for the open for up to @p wait from when it began (kWaitForever: until it
    /// finishes); an open that has not begun because an earlier one is still in progress
    /// counts from when that one began. Returns the result of an open that finished in that
    /// time. Otherwise returns nothing, and from then on the result goes to the request's Late
    /// call, on the loop's thread, once the open finishes. Call at most once; loop thread only.
    std::optional<OpenResult> Wait(std::chrono::milliseconds wait);

private:
    friend class NodeOpener;
    Request(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job);

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Job> job_;
};

}  // namespace board
