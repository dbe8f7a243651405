// SPDX-License-Identifier: MIT
// `list`: the matching boards in the order the panel would try them, then look-alikes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board_texts.h"
#include "commands.h"
#include "exit_status.h"
#include "matching_backend.h"

namespace ctl {
namespace {

std::string Hex4(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

/// "ok", "no permission" or the system's error text.
std::string OpenStatus(board::HidBackend& backend, const std::string& path) {
    const board::OpenResult opened = backend.Open(path);
    if (opened.handle) return "ok";
    if (opened.error == EACCES || opened.error == EPERM) return "no permission";
    return std::strerror(opened.error != 0 ? opened.error : EIO);
}

std::string Line(const board::HidDeviceInfo& info, const DeviceStrings& strings,
                 const std::string& access, bool json) {
    if (json) {
        nlohmann::ordered_json line;
        line["path"] = info.path;
        line["instance"] = info.instance;
        line["vendor_id"] = Hex4(info.vendor_id);
        line["product_id"] = Hex4(info.product_id);
        line["manufacturer"] = strings.manufacturer;
        line["product"] = strings.product;
        line["serial"] = strings.serial;
        line["access"] = access;
        return line.dump();
    }
    // JSON's quoting keeps odd names on one line and tells an empty string apart.
    using nlohmann::json;
    return info.path + "  " + (info.instance.empty() ? "-" : info.instance) + "  " +
           Hex4(info.vendor_id) + ":" + Hex4(info.product_id) + "  manufacturer " +
           json(strings.manufacturer).dump() + "  product " + json(strings.product).dump() +
           "  serial " + json(strings.serial).dump() + "  " + access;
}

}  // namespace

int RunList(const Options& options, System& system, PollEventLoop& loop, Console& console) {
    const CommonOptions& common = options.common;
    const BoardMatch match{common.vendor_id, common.product_id, common.device};
    auto boards_present = [&] {
        for (const auto& info : system.backend.Enumerate()) {
            if (match.Matches(info)) return true;
        }
        return false;
    };

    if (common.wait.count() > 0 && !boards_present()) {
        console.Info("waiting for a " + BoardName(common));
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
    for (const auto& info : system.backend.Enumerate()) {
        if (!match.AtDevice(info) || info.vendor_id != common.vendor_id) continue;
        const DeviceStrings strings =
            system.describe ? system.describe(info.path) : DeviceStrings{};
        if (info.product_id == common.product_id) {
            ++boards;
            console.Line(Line(info, strings, OpenStatus(system.backend, info.path), options.json));
        } else {
            look_alikes.push_back(Line(info, strings, "not claimed", options.json));
        }
    }
    for (const std::string& line : look_alikes) console.Line(line);
    if (boards == 0) {
        console.Error(NoBoardMessage(common));
        return kNoBoard;
    }
    return kDone;
}

}  // namespace ctl
