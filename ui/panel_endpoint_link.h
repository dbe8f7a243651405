// SPDX-License-Identifier: MIT
// The window's side of the panel's endpoint: serves it for the board the window has open, and
// hands what clients ask for to the window.
#pragma once

#include <functional>
#include <string>

#include "board/control_report.h"
#include "board/event_loop.h"
#include "endpoint/panel_server.h"

class PanelEndpointLink {
public:
    /// @p apply puts a client's report on the controls and sends it (empty result), or says
    /// why not ("<code> <text>"); @p raise shows the window.
    PanelEndpointLink(board::EventLoop& loop,
                      std::function<std::string(const board::ControlReport::Bytes&)> apply,
                      std::function<void(const std::string& token)> raise);

    /// Serves the endpoint of the board at @p node, the one the window has open; none for an
    /// empty @p node. A board another panel serves already is tried again at the next call.
    void Follow(const std::string& node);
    /// Passes the board's input report on to the watching clients.
    void Input(std::uint8_t report_id, const std::uint8_t* data, std::size_t size);
    /// The node served now, or empty.
    const std::string& Served() const { return Server.Node(); }

private:
    endpoint::PanelServer Server;
};
