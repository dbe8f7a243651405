// SPDX-License-Identifier: MIT
// HID devices coming and going, from a libudev netlink monitor on the event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "board/device_watcher.h"

struct udev;
struct udev_monitor;

namespace board {

/// Watches the "hidraw" subsystem and reports each batch of add, remove and change events
/// once, with the nodes they name (udev applies a node's permissions again on "change", as after
/// `udevadm trigger`). Given a device directory, it also reports the hidraw nodes there that
/// become openable for this process, as an "add" of them: udevd tells of a node only once it
/// has run all of its rules, some time after it has set the node's permissions. Needs no thread
/// of its own: the monitor's descriptor, and the directory's inotify descriptor, are watched
/// on the event loop.
class UdevWatcher final : public DeviceWatcher {
public:
    /// Makes the monitor for a netlink source; udev_monitor_new_from_netlink() by default.
    /// Returns null on failure.
    using MonitorFactory = std::function<udev_monitor*(udev*, const char* source)>;

    /// @p source is the netlink source to listen to: "udev" (events after udevd has applied
    /// its rules, so permissions are set) or "kernel" (raw kernel events). Empty chooses "udev"
    /// when udevd runs and "kernel" when it does not. @p dev_dir ("/dev"), when not empty, is
    /// watched for hidraw nodes created there or given new permissions; where it cannot be
    /// watched, the monitor's events alone are reported.
    explicit UdevWatcher(std::string source = {}, MonitorFactory make_monitor = {},
                         std::string dev_dir = {});
    ~UdevWatcher() override;
    UdevWatcher(const UdevWatcher&) = delete;
    UdevWatcher& operator=(const UdevWatcher&) = delete;

    /// Returns false if libudev, the netlink socket or the source is not available.
    /// Starting again restarts the monitor.
    bool Start(EventLoop& loop, std::function<void()> on_changed) override;
    void Stop() override;

    /// The nodes of the batch being reported; nothing when events were lost.
    std::optional<DeviceChanges> LastChanges() const override { return last_changes_; }

    /// The netlink source in use while started ("udev" or "kernel"); empty when stopped.
    const std::string& Source() const { return active_source_; }

private:
    void DrainEvents();
    void DrainNodeEvents();
    void Report(std::optional<DeviceChanges> changes);

    std::string requested_source_;
    MonitorFactory make_monitor_;
    std::string dev_dir_;
    int node_events_ = -1;  // inotify on dev_dir_
    std::unique_ptr<Subscription> node_readable_;
    std::string active_source_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    std::unique_ptr<Subscription> readable_;
    std::function<void()> on_changed_;
    std::optional<DeviceChanges> last_changes_;
};

}  // namespace board
