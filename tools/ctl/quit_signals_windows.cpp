// SPDX-License-Identifier: MIT
// QuitSignals on Windows: Ctrl-C, Ctrl-Break and the console's closing, from a console control
// handler. Windows calls the handler on a thread of its own, which serves as the watcher.
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "quit_signals.h"

namespace ctl {

struct QuitSignals::State {
    std::function<void()> quit;
    const std::atomic<int>* status = nullptr;
    bool watching = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool destroyed = false;  // guarded by mutex
    int events = 0;          // guarded by mutex
};

namespace {

/// The handler is a plain function: it finds the state here. It stays installed when the
/// object goes, and then ignores the events (as the POSIX side keeps the signals blocked).
std::mutex g_current_mutex;
std::shared_ptr<QuitSignals::State> g_current;

[[noreturn]] void EndNow(const QuitSignals::State& state) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(state.status->load()));
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    std::shared_ptr<QuitSignals::State> state;
    {
        std::lock_guard lock(g_current_mutex);
        state = g_current;
    }
    if (!state) return TRUE;
    std::unique_lock lock(state->mutex);
    if (state->destroyed) return TRUE;
    if (++state->events > 1) EndNow(*state);  // a second Ctrl-C: do not wait any longer
    lock.unlock();
    state->quit();
    lock.lock();
    // The program ends by itself unless its thread is stuck, in a write to a full pipe say.
    if (state->changed.wait_for(lock, QuitSignals::kGrace, [&] { return state->destroyed; })) {
        return TRUE;
    }
    EndNow(*state);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, const std::atomic<int>& status_if_interrupted)
    : state_(std::make_shared<State>()) {
    state_->quit = std::move(quit);
    state_->status = &status_if_interrupted;
    {
        std::lock_guard lock(g_current_mutex);
        g_current = state_;
    }
    state_->watching = ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

QuitSignals::~QuitSignals() {
    {
        std::lock_guard lock(state_->mutex);
        state_->destroyed = true;
    }
    state_->changed.notify_all();
    std::lock_guard lock(g_current_mutex);
    if (g_current == state_) g_current.reset();
}

bool QuitSignals::Watching() const {
    return state_->watching;
}

}  // namespace ctl
