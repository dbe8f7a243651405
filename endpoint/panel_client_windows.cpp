// SPDX-License-Identifier: MIT
// No endpoint on Windows yet (panel_server_windows.cpp): no panel is ever found there, and the
// programs go to the board itself as they did before.
#include "endpoint/panel_client.h"

namespace endpoint {

std::unique_ptr<PanelClient> PanelClient::Connect(const std::string& /*node*/) {
    return nullptr;
}

PanelClient::~PanelClient() = default;

int PanelClient::Descriptor() const {
    return -1;
}

PanelClient::Answer PanelClient::Write(const board::ControlReport::Bytes& /*report*/) {
    return {false, "gone", "no panel"};
}

PanelClient::Answer PanelClient::Raise(const std::string& /*token*/) {
    return {false, "gone", "no panel"};
}

PanelClient::Answer PanelClient::Watch() {
    return {false, "gone", "no panel"};
}

std::optional<std::vector<std::uint8_t>> PanelClient::NextInput(
    std::chrono::milliseconds /*timeout*/) {
    return std::nullopt;
}

}  // namespace endpoint
