// SPDX-License-Identifier: MIT
// rgb-led-ctl's subcommands, on any HID backend and device watcher.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "board/access_advice.h"
#include "board/device_strings.h"
#include "board/device_watcher.h"
#include "board/hid_backend.h"
#include "board/poll_event_loop.h"
#include "command_line.h"
#include "console.h"
#include "device_path_facts.h"

namespace ctl {

/// What to tell a user whose board at @p path refused to open for want of permission.
using AccessAdviceOf = std::function<board::AccessAdvice(const std::string& path)>;

/// The advice @p backend gives for a node (HidBackend::NoPermissionAdvice): the panel's.
AccessAdviceOf BackendAccessAdvice(board::HidBackend& backend);

/// The system as the commands use it. @p backend and @p watcher are the same the panel uses.
struct System {
    std::shared_ptr<board::HidBackend> backend;  // shared with the opens in progress
    board::DeviceWatcher& watcher;
    std::function<board::HidDeviceStrings(const std::string& path)> describe;
    /// Why a node refused for want of permission, and what fixes it (BackendAccessAdvice(),
    /// mostly); without it, nothing is advised.
    AccessAdviceOf access_advice = nullptr;
    /// Where `watch` keeps, from any thread's view, the status it would end with if it were
    /// interrupted now: for a quit that cannot wait for it (its output blocked). May be null.
    std::atomic<int>* status_if_interrupted = nullptr;
    /// What is at a --device path; without it, only the device list tells.
    PathFactsOf path_facts = nullptr;

    /// The serial of the device at @p path, from describe().
    std::string SerialOf(const std::string& path) const;
};

/// With --serial, tells (once, as an error that does not end the command) when more than one
/// matching board has that serial: the first that opens is taken.
void WarnOfSharedSerial(const CommonOptions& common, System& system, Console& console);

/// Why there is no board at --device's path, for the message that no board was found: what
/// is there instead ("there is no such file", "it is a directory, not a hidraw node", the
/// device whose node it is). Empty without --device, or when nothing more is known.
std::string WhyNoBoardAtDevice(const CommonOptions& common, System& system);

/// Runs @p options' command on @p loop's thread (the caller's) until it is done, or until the
/// loop is told to quit (`watch` then ends with kDone). Returns the exit status.
int RunCommand(const Options& options, System& system, board::PollEventLoop& loop,
               Console& console);

// The commands themselves, as RunCommand picks them.
int RunList(const Options& options, System& system, board::PollEventLoop& loop, Console& console);
int RunWrite(const std::vector<std::uint8_t>& report, const Options& options, System& system,
             board::PollEventLoop& loop, Console& console);
int RunWatch(const Options& options, System& system, board::PollEventLoop& loop, Console& console);

}  // namespace ctl
