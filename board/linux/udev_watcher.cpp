// SPDX-License-Identifier: MIT
#include "udev_watcher.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace board {
namespace {

/// udevd's control socket: present while udevd runs.
constexpr const char* kUdevControl = "/run/udev/control";

std::string ChooseSource(const std::string& requested) {
    if (!requested.empty()) return requested;
    // The "udev" source carries only what udevd sends on, so without udevd the kernel's own events
    // are used.
    return ::access(kUdevControl, F_OK) == 0 ? "udev" : "kernel";
}

// DrainEvents() reads until nothing is left, so on a blocking socket its last receive would hang
// the event loop.
bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

UdevWatcher::UdevWatcher(std::string source, MonitorFactory make_monitor, std::string dev_dir)
    : requested_source_(std::move(source)),
      make_monitor_(std::move(make_monitor)),
      dev_dir_(std::move(dev_dir)) {
    if (!make_monitor_) make_monitor_ = udev_monitor_new_from_netlink;
}

UdevWatcher::~UdevWatcher() {
    Stop();
}

bool UdevWatcher::Start(EventLoop& loop, std::function<void()> on_changed) {
    // Starting again replaces the earlier watch, and leaves both udev pointers null for the checks
    // below.
    Stop();
    const std::string source = ChooseSource(requested_source_);
    udev_ = udev_new();
    if (udev_ != nullptr) monitor_ = make_monitor_(udev_, source.c_str());
    // A failed udev_new() ends up here too, as monitor_ is then still null. Stop() releases
    // whatever had been set up before the failure.
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0 ||
        !SetNonBlocking(udev_monitor_get_fd(monitor_))) {
        Stop();
        return false;
    }
    // Set before the descriptors are registered, because the drain callbacks end in a call to it.
    on_changed_ = std::move(on_changed);
    active_source_ = source;
    readable_ = loop.WatchReadable(udev_monitor_get_fd(monitor_), [this] { DrainEvents(); });
    if (!dev_dir_.empty()) {
        // The directory watch is an extra: if it fails, Start() still succeeds on udev events
        // alone. IN_ATTRIB is needed beside IN_CREATE because a node may become accessible only
        // when its permissions change after creation.
        node_events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (node_events_ >= 0 &&
            inotify_add_watch(node_events_, dev_dir_.c_str(), IN_CREATE | IN_ATTRIB) >= 0) {
            node_readable_ = loop.WatchReadable(node_events_, [this] { DrainNodeEvents(); });
        }
        // Reached with an open descriptor when adding the watch failed or the loop returned no
        // registration.
        if (!node_readable_ && node_events_ >= 0) {
            ::close(node_events_);
            node_events_ = -1;
        }
    }
    return true;
}

void UdevWatcher::Stop() {
    // Each loop registration goes before its descriptor is closed, so the loop does not keep
    // polling a number that may be reused. Repeated calls find everything already cleared and do
    // nothing more.
    node_readable_.reset();
    if (node_events_ >= 0) {
        ::close(node_events_);
        node_events_ = -1;
    }
    readable_.reset();
    if (monitor_ != nullptr) monitor_ = udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_ = udev_unref(udev_);
    active_source_.clear();
}

void UdevWatcher::DrainEvents() {
    DeviceChanges changes;
    bool changed = false;
    // Cleared when the lists cannot name every change; the handler then gets no lists at all, only
    // the news that something changed.
    bool complete = true;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        const bool added = action != nullptr &&
                           (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0);
        const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
        if (added || removed) {
            changed = true;
            if (node == nullptr) {
                complete = false;
            } else {
                (added ? changes.added : changes.removed).emplace_back(node);
            }
        }
        // The action and node strings belong to the device, so the node is copied into the lists
        // before this reference is dropped.
        udev_device_unref(device);
    }
    // The socket overflowed and events were lost: the set may have changed.
    if (errno == ENOBUFS) {
        changed = true;
        complete = false;
    }
    if (!changed) return;
    Report(complete ? std::optional<DeviceChanges>(std::move(changes)) : std::nullopt);
}

void UdevWatcher::DrainNodeEvents() {
    DeviceChanges changes;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(node_events_, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length, and len includes the name's padding: a 16-byte header with
            // "hidraw3" padded to 16 advances by 32. Advancing before the filters lets them skip a
            // record with a plain continue.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || std::strncmp(event->name, "hidraw", 6) != 0) continue;
            const std::string node = dev_dir_ + '/' + event->name;
            // A node not yet open to this process waits for udevd's next change to it.
            if (::access(node.c_str(), R_OK | W_OK) != 0) continue;
            // Creating a node and then changing its permissions can give several events in one
            // batch; the node is listed once.
            if (std::find(changes.added.begin(), changes.added.end(), node) ==
                changes.added.end()) {
                changes.added.push_back(node);
            }
        }
    }
    // A lost inotify event loses nothing: udevd's event for the node follows.
    if (!changes.added.empty()) Report(std::move(changes));
}

void UdevWatcher::Report(std::optional<DeviceChanges> changes) {
    // Holds the batch only while the handler runs. An empty optional tells the handler that the
    // details are unknown.
    last_changes_ = std::move(changes);
    // The handler may stop or restart this watcher; keep the callable alive while it runs.
    const auto notify = on_changed_;
    notify();
    // This touches the watcher after the handler returns, so the handler may stop or restart it
    // but must not destroy it.
    last_changes_.reset();
}

}  // namespace board
