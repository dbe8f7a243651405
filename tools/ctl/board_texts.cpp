// SPDX-License-Identifier: MIT
#include "board_texts.h"

#include <cstdio>
#include <cstring>

#include "board/cause_text.h"
#include "exit_status.h"

namespace ctl {

std::string BoardName(const CommonOptions& common) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", common.vendor_id, common.product_id);
    std::string name = std::string(ids) + " board";
    if (!common.serial.empty()) name += " with serial " + common.serial;
    if (!common.device.empty()) name += " at " + common.device;
    return name;
}

AccessAdviceOf BackendAccessAdvice(board::HidBackend& backend) {
    return [&backend](const std::string& path) { return backend.NoPermissionAdvice(path); };
}

Refusal RefusalOf(const CommonOptions& common, board::Access access, int error,
                  const std::string& path, const AccessAdviceOf& advice_of) {
    const std::string cause = board::CauseText(error);
    std::string board = BoardName(common);
    if (common.device.empty() && !path.empty()) board += " at " + path;
    if (access == board::Access::Denied) {
        std::string message =
            "found a " + board + ", but there is no permission to open it (" + cause + ")";
        const board::AccessAdvice advice = advice_of ? advice_of(path) : board::AccessAdvice{};
        if (!advice.diagnosis.empty()) message += ": " + advice.diagnosis;
        return {kNoPermission, message};
    }
    return {kFailed, "cannot open the " + board + ": " + cause};
}

std::string NoBoardMessage(const CommonOptions& common, const std::string& why) {
    return NoBoardMessage(common, why, common.wait);
}

std::string NoBoardMessage(const CommonOptions& common, const std::string& why,
                           std::chrono::milliseconds waited) {
    std::string message = "no " + BoardName(common) + " found";
    if (waited.count() > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(waited.count()) / 1000);
        message += std::string(" within ") + seconds + " s";
    }
    return why.empty() ? message : message + ": " + why;
}

Refusal WaitRunOut(const CommonOptions& common, const std::optional<Refusal>& refusal,
                   const std::string& why) {
    return refusal ? *refusal : Refusal{kNoBoard, NoBoardMessage(common, why)};
}

}  // namespace ctl
