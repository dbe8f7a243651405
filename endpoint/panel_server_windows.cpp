// SPDX-License-Identifier: MIT
// No endpoint on Windows yet: the panel there serves none, and says so (Unavailable), so that
// it behaves as a panel did before it had one. The named pipe it is to serve is described in
// docs/panel-protocol.md.
#include "endpoint/panel_server.h"

namespace endpoint {

struct PanelServer::State {
    std::string node;
};

PanelServer::PanelServer(board::EventLoop& /*loop*/, Handlers /*handlers*/)
    : state_(std::make_unique<State>()) {}

PanelServer::~PanelServer() = default;

PanelServer::Outcome PanelServer::Serve(const std::string& /*node*/) {
    return Outcome::Unavailable;
}

void PanelServer::Stop() {}

const std::string& PanelServer::Node() const {
    return state_->node;
}

void PanelServer::SendInput(const std::uint8_t* /*report*/, std::size_t /*size*/) {}

std::size_t PanelServer::ClientCount() const {
    return 0;
}

std::size_t PanelServer::WatcherCount() const {
    return 0;
}

}  // namespace endpoint
