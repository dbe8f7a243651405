// SPDX-License-Identifier: MIT
// What the test process holds right now, read from /proc: threads and open file descriptors.
#pragma once

#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/soak/wait_until.h"

/// Qt 6.8 scales images and fills large areas on a thread pool of Qt Gui's own: not the
/// global pool, so no public call drains it, and its idle threads (each holding its event
/// dispatcher's descriptor) stay about 30 s, coming and going between two counts. Qt's own
/// switch turns that pool off for every process that counts: its work then runs on the calling
/// thread, and nothing of Qt's appears that Settled() cannot wait out. Set before main, so
/// before Qt first asks for the pool (it reads the switch once). Qt 6.4 uses the global pool.
inline const bool kQtGuiThreadPoolOff = qputenv("QT_NO_GUI_THREADPOOL", "1");

struct ProcessResources {
    int threads = 0;      ///< every thread of the process
    int own_threads = 0;  ///< threads less those of Qt's global pool, which Qt starts itself
    int descriptors = 0;  ///< open file descriptors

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
};
