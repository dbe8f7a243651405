// SPDX-License-Identifier: MIT
// The endpoint a panel serves for the board it drives: other programs of the same user (a second
// panel, rgb-led-ctl) reach the panel through it instead of the board. It runs on the panel's
// event loop: clients are read and answered there, at once, and none of them can hold it up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "board/control_report.h"
#include "board/event_loop.h"

namespace endpoint {

class PanelServer {
public:
    struct Handlers {
        /// A client's report for the board. Returns empty when the panel took it and sent it, or
        /// "<code> <text>" for an ERR line when it did not.
        std::function<std::string(const board::ControlReport::Bytes& report)> write;
        /// A client asks to see the panel's window; @p token is the desktop's activation token,
        /// printable ASCII without spaces, or empty.
        std::function<void(const std::string& token)> raise;
    };
    enum class Outcome {
        Serving,        ///< the endpoint is up
        ServedAlready,  ///< another panel that is alive serves this board
        Unavailable,    ///< no endpoint can be made here (no private directory, no socket)
    };

    /// How long a client may stay without saying HELLO before it is dropped.
    static constexpr std::chrono::seconds kHelloTime{10};
    /// How much may wait for a client that does not read before it is dropped.
    static constexpr std::size_t kMaxBacklog = 64 * 1024;

    PanelServer(board::EventLoop& loop, Handlers handlers);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    /// Serves the endpoint of the board at @p node, ending any other this server serves. Loop
    /// thread only, as is everything else here.
    Outcome Serve(const std::string& node);
    /// Ends the endpoint and drops its clients.
    void Stop();
    /// The node served, or empty.
    const std::string& Node() const;
    /// Sends every watching client the input report @p report (its ID byte first).
    void SendInput(const std::uint8_t* report, std::size_t size);
    /// Clients connected now.
    std::size_t ClientCount() const;
    /// Clients that asked for the input reports.
    std::size_t WatcherCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace endpoint
