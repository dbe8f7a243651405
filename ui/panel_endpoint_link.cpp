// SPDX-License-Identifier: MIT
#include "ui/panel_endpoint_link.h"

#include <vector>

PanelEndpointLink::PanelEndpointLink(
    board::EventLoop& loop, std::function<std::string(const board::ControlReport::Bytes&)> apply,
    std::function<void(const std::string& token)> raise)
    : Server(loop, {std::move(apply), std::move(raise)}) {}

void PanelEndpointLink::Follow(const std::string& node) {
    if (node == Server.Node()) return;
    if (node.empty()) {
        Server.Stop();
        return;
    }
    Server.Serve(node);
}

void PanelEndpointLink::Input(std::uint8_t report_id, const std::uint8_t* data, std::size_t size) {
    if (Server.Node().empty() || Server.ClientCount() == 0) return;
    std::vector<std::uint8_t> report(size + 1);
    report[0] = report_id;
    std::copy(data, data + size, report.begin() + 1);
    Server.SendInput(report.data(), report.size());
}
