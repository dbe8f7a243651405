// SPDX-License-Identifier: MIT
// What the test process holds right now: the threads and the descriptors that the program
// itself owns, apart from what Qt, GLib and the system libraries keep for themselves.
#pragma once

#include <QThreadPool>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/owned_thread.h"
#include "tests/soak/wait_until.h"

/// Qt 6.8 scales images and fills large areas on a thread pool of Qt Gui's own: not the
/// global pool, so no public call drains it, and its idle threads (each holding its event
/// dispatcher's descriptor) stay about 30 s, coming and going between two counts. Qt's own
/// switch turns that pool off for every process that counts: its work then runs on the calling
/// thread, and nothing of Qt's appears that Settled() cannot wait out. Set before main, so
/// before Qt first asks for the pool (it reads the switch once). Qt 6.4 uses the global pool.
inline const bool kQtGuiThreadPoolOff = qputenv("QT_NO_GUI_THREADPOOL", "1");

struct ProcessResources {
    int threads = 0;      ///< every thread of the process, Qt's and the libraries' included
    int own_threads = 0;  ///< threads less those of Qt's global pool, which Qt starts itself
    int descriptors = 0;  ///< every open file descriptor
    /// The program's own threads (board::OwnedThread): running, or let go and not yet ended.
    /// Unlike the counts above, not moved by the threads that Qt and GLib start and end as they
    /// see fit.
    int owned_threads = 0;
    /// The descriptors that stand for what the program opens: files, device nodes (also once
    /// removed, "(deleted)") and netlink sockets (udev's monitor); not the eventfds, pipes and
    /// other sockets that Qt's event dispatchers and GLib's threads hold, which come and go
    /// with those threads.
    int owned_descriptors = 0;

    static ProcessResources Now() {
        ProcessResources now;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (!std::getline(comm, name)) {
                continue;  // ended while being counted
            }
            ++now.threads;
            if (name != "Thread (pooled)") {
                ++now.own_threads;
            }
        }
        for ([[maybe_unused]] const auto& fd :
             std::filesystem::directory_iterator("/proc/self/fd")) {
            ++now.descriptors;
        }
        now.owned_threads = board::CountOwnedThreads();
        now.owned_descriptors = static_cast<int>(OwnedDescriptorTargets().size());
        return now;
    }

    static std::string ThreadNames() {
        std::string list;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            list += name + "; ";
        }
        return list;
    }

    /// Ends the idle threads of Qt's global pool (Qt's image scaling starts them), waits until
    /// they have gone, then counts: so that two counts can be compared.
    static ProcessResources Settled() {
        QThreadPool::globalInstance()->waitForDone();
        ProcessResources now;
        WaitUntil(
            [&] {
                now = Now();
                return now.threads == now.own_threads;
            },
            false);
        return now;
    }

    /// What each open descriptor refers to, for a message when counts differ.
    static std::string DescriptorTargets() {
        std::string list;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            list += fd.path().filename().string() + "->" +
                    std::filesystem::read_symlink(fd.path(), error).string() + " ";
        }
        return list;
    }

    /// What the descriptors that owned_descriptors counts refer to, sorted.
    static std::string OwnedDescriptorList() {
        std::string list;
        for (const std::string& target : OwnedDescriptorTargets()) {
            list += target + " ";
        }
        return list;
    }

private:
    /// The inodes of this process's netlink sockets, as /proc lists them.
    static std::set<std::string> NetlinkInodes() {
        std::set<std::string> inodes;
        std::ifstream table("/proc/self/net/netlink");
        std::string line;
        std::getline(table, line);  // the column names, Inode last
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string field;
            std::string last;
            while (fields >> field) {
                last = field;
            }
            inodes.insert(last);
        }
        return inodes;
    }

    static std::vector<std::string> OwnedDescriptorTargets() {
        const std::set<std::string> netlink = NetlinkInodes();
        std::vector<std::string> targets;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (error) {
                continue;  // closed while being counted (the directory's own descriptor)
            }
            const bool file = target.starts_with('/');
            const bool netlink_socket = target.starts_with("socket:[") && target.ends_with(']') &&
                                        netlink.contains(target.substr(8, target.size() - 9));
            if (file || netlink_socket) {
                targets.push_back(file ? target : "netlink:" + target);
            }
        }
        std::sort(targets.begin(), targets.end());
        return targets;
    }
};
