// SPDX-License-Identifier: MIT
#include "driving_panel.h"

#include <cstdlib>

#include "endpoint/panel_client.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

/// The token the desktop gave this program for its window to take focus with: the panel's
/// window uses it instead.
std::string ActivationToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char* token = std::getenv(name); token != nullptr && token[0] != '\0') {
            return token;
        }
    }
    return {};
}

}  // namespace

std::string RaiseDrivingPanel(const board::BoardChoice& choice, board::HidBackend& backend,
                              const board::SerialOf& serial_of) {
    // The board the window would claim: the first that matches (a board that a panel drives
    // opens all the same).
    for (const board::HidDeviceInfo& info : backend.Enumerate()) {
        if (!choice.Matches(info, serial_of)) continue;
        const std::unique_ptr<endpoint::PanelClient> panel =
            endpoint::PanelClient::Connect(info.path);
        if (panel == nullptr) return {};
#ifdef _WIN32
        // Windows lets a window take the foreground only from the program in the foreground.
        AllowSetForegroundWindow(static_cast<DWORD>(panel->Pid()));
#endif
        if (!panel->Raise(ActivationToken()).ok) return {};
        return "the board at " + info.path + " is driven by the panel of process " +
               std::to_string(panel->Pid()) + ": raised its window (--independent opens another)";
    }
    return {};
}
