// SPDX-License-Identifier: MIT
// `list`: the matching boards in the order the panel would try them, then look-alikes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board/cause_text.h"
#include "board_match.h"
#include "board_texts.h"
#include "commands.h"
#include "endpoint/panel_client.h"
#include "exit_status.h"

namespace ctl {
namespace {

// Prints one line per matching board, then the look-alikes. RunList may first wait for a board to
// appear, then enumerates afresh and filters by vendor, node and serial; the product ID decides
// between board and look-alike. Boards are opened to find out their access, look-alikes are not.
// The exit status depends on whether a board was present, not on whether it could be opened.
std::string Hex4(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

/// Whether a board opens: "ok", "no permission" or the system's error text; and when there is
/// no permission, why and what fixes it.
struct OpenStatus {
    std::string access;
    std::string advice;
    long panel = 0;  ///< the process ID of the panel that drives the board, or 0
};

/// The process ID of the panel that drives the board at @p path, or 0.
long DrivingPanel(const std::string& path) {
    const auto panel = endpoint::PanelClient::Connect(path);
    return panel != nullptr ? panel->Pid() : 0;
}

OpenStatus TryOpen(const System& system, const std::string& path) {
    const board::OpenResult opened = system.backend->Open(path);
    if (opened.handle) return {"ok", {}};
    if (opened.error == EACCES || opened.error == EPERM) {
        return {"no permission", system.access_advice ? system.access_advice(path).diagnosis : ""};
    }
    return {board::CauseText(opened.error != 0 ? opened.error : EIO), {}};
}

/// JSON text of @p value; bytes that are not UTF-8 (a device may name itself in anything)
/// become U+FFFD.
std::string Dumped(const nlohmann::ordered_json& value) {
    // The indent of -1 keeps the output on one line, and false leaves UTF-8 characters unescaped.
    // Without the replace handler, dump would throw on invalid UTF-8.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Line(const board::HidDeviceInfo& info, const board::HidDeviceStrings& strings,
                 const OpenStatus& status, bool json) {
    if (json) {
        nlohmann::ordered_json line;
        line["path"] = info.path;
        line["instance"] = info.instance;
        line["vendor_id"] = Hex4(info.vendor_id);
        line["product_id"] = Hex4(info.product_id);
        line["manufacturer"] = strings.manufacturer;
        line["product"] = strings.product;
        line["serial"] = strings.serial;
        line["access"] = status.access;
        line["advice"] = status.advice;
        line["panel"] = status.panel != 0 ? nlohmann::ordered_json(status.panel) : nullptr;
        return Dumped(line);
    }
    // JSON's quoting keeps odd names on one line and tells an empty string apart.
    using nlohmann::ordered_json;
    return info.path + "  " + (info.instance.empty() ? "-" : info.instance) + "  " +
           Hex4(info.vendor_id) + ":" + Hex4(info.product_id) + "  manufacturer " +
           Dumped(ordered_json(strings.manufacturer)) + "  product " +
           Dumped(ordered_json(strings.product)) + "  serial " +
           Dumped(ordered_json(strings.serial)) + "  " + status.access +
           (status.advice.empty() ? "" : ": " + status.advice) +
           (status.panel != 0 ? "  driven by the panel of process " + std::to_string(status.panel)
                              : "");
}

}  // namespace

int RunList(const Options& options, System& system, board::PollEventLoop& loop, Console& console) {
    const CommonOptions& common = options.common;
    const BoardMatch match = BoardMatch::Of(common);
    const SerialOf serial_of = [&system](const std::string& path) { return system.SerialOf(path); };
    auto boards_present = [&] {
        for (const auto& info : system.backend->Enumerate()) {
            if (match.Matches(info, serial_of)) return true;
        }
        return false;
    };

    if (common.wait.count() > 0 && !boards_present()) {
        console.Waiting("waiting for a " + BoardName(common));
        // Watch before looking again, so that a board plugged in between is not missed.
        system.watcher.Start(loop, [&] {
            if (boards_present()) loop.Quit();
        });
        const auto deadline = loop.Every(common.wait, [&] { loop.Quit(); });
        if (!boards_present()) loop.Run();
        system.watcher.Stop();
    }

    int boards = 0;
    std::vector<std::string> look_alikes;
    const std::vector<board::HidDeviceInfo> devices = system.backend->Enumerate();
    console.Info("looking among " + std::to_string(devices.size()) + " HID devices for a " +
                 BoardName(common) + ", and for look-alikes of vendor " + Hex4(common.vendor_id));
    for (const auto& info : devices) {
        const char* skipped = info.vendor_id != common.vendor_id ? "another vendor"
                              : !match.AtDevice(info)            ? "not the --device node"
                              : !match.Chosen(info, serial_of)   ? "another serial"
                                                                 : nullptr;
        const std::string ids = Hex4(info.vendor_id) + ":" + Hex4(info.product_id);
        if (skipped != nullptr) {
            console.Info(info.path + " (" + ids + "): " + skipped + ", left out");
            continue;
        }
        const board::HidDeviceStrings strings =
            system.describe ? system.describe(info.path) : board::HidDeviceStrings{};
        if (info.product_id == common.product_id) {
            ++boards;
            console.Info(info.path + " (" + ids +
                         "): a board, opened to see whether it may be used");
            OpenStatus status = TryOpen(system, info.path);
            status.panel = DrivingPanel(info.path);
            console.Line(Line(info, strings, status, options.json));
        } else {
            console.Info(info.path + " (" + ids + "): another product of the vendor, not opened");
            look_alikes.push_back(Line(info, strings, {"not claimed", {}}, options.json));
        }
    }
    for (const std::string& line : look_alikes) console.Line(line);
    if (boards == 0) {
        console.Failure(kNoBoard, NoBoardMessage(common, WhyNoBoardAtDevice(common, system)));
        return kNoBoard;
    }
    return kDone;
}

}  // namespace ctl
