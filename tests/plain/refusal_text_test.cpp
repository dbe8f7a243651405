// SPDX-License-Identifier: MIT
// What rgb-led-ctl says when a board refuses to open for want of permission: exit 4 on every
// system, with the system backend's own advice: the udev rule's on Linux, Windows' own cause on
// Windows, where there is no udev rule to install.
#include <cerrno>

#include "board/access_advice.h"
#include "board/system_factory.h"
#include "check.h"
#include "tools/ctl/board_texts.h"
#include "tools/ctl/exit_status.h"

namespace {

TEST_CASE(a_denied_board_gives_4_and_the_systems_own_advice) {
    const ctl::CommonOptions common;
    const std::string path = "\\\\?\\hid#vid_1fc9&pid_0003#7&1&0&0000#{4d1e55b2}";
    const std::unique_ptr<board::HidBackend> backend = board::MakeSystemBackend();
    const ctl::AccessAdviceOf advice_of = ctl::BackendAccessAdvice(*backend);
    const ctl::Refusal denied =
        ctl::RefusalOf(common, board::Access::Denied, EACCES, path, advice_of);
    CHECK_EQ(denied.status, int{ctl::kNoPermission});
    CHECK(denied.message.find("no permission to open it") != std::string::npos);
    const board::AccessAdvice advice = advice_of(path);
    CHECK(!advice.brief.empty());
    CHECK(denied.message.find(": " + advice.diagnosis) != std::string::npos);
#ifdef _WIN32
    CHECK(denied.message.find("Windows denies this user access to " + path) != std::string::npos);
    CHECK(denied.message.find("udev") == std::string::npos);
    CHECK_EQ(advice.brief, std::string("ask an administrator to allow access to it"));
#else
    // No such node: whatever else this system has, the rule did not make it.
    CHECK(denied.message.find("udev rule") != std::string::npos);
#endif
    const ctl::Refusal busy = ctl::RefusalOf(common, board::Access::Failed, EBUSY, path, advice_of);
    CHECK_EQ(busy.status, int{ctl::kFailed});
    CHECK(busy.message.find("udev") == std::string::npos);
}

}  // namespace
