// SPDX-License-Identifier: MIT
// A thread that its owner ends without waiting on the system.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace board {

/// Ends @p thread when its owner goes: joins it when @p held is false, and otherwise detaches
/// it, so that it ends by itself once the system lets its call return. Never fails; must not
/// run on @p thread itself.
void EndOwnedThread(std::thread& thread, bool held) noexcept;

/// How many OwnedThread threads of this process have not yet finished: those still owned and
/// those let go, whose call the system still holds. A thread counts from just before it starts
/// until its function has returned and its references are gone. For counting what the program
/// itself leaves behind, apart from the threads that Qt or other libraries keep.
int CountOwnedThreads() noexcept;

namespace detail {
void OwnedThreadStarting() noexcept;
void OwnedThreadFinished() noexcept;
}  // namespace detail

/// A function run on a thread of its own, and the state it shares with its owner. The owner
/// never waits on the system for it: when the owner goes, a thread that is idle is asked to
/// stop and joined, so that none is left behind; a thread that the system may hold in a call
/// that does not return (a write, read, open or close of a device) is asked to stop and left
/// to end by itself. The state lives as long as either side holds it: the thread holds a
/// reference of its own until its function returns, so nothing it touches is freed under it.
///
/// @p State is guarded by a member `mutex` (std::mutex) and has a member `bool AskToStop()`,
/// which the owner calls once, with that mutex held, when it goes. AskToStop() sets the state's
/// stop flag, which the thread reads with the mutex held; wakes the thread from every wait of its
/// own (a condition variable, a cancellable read), with no timed slices; and returns true when
/// the thread is in, or has still to finish, a call that the system may hold, false when the
/// thread ends as soon as it wakes. False joins the thread: the owner waits for whatever the
/// thread does before its function returns.
template <class State>
class OwnedThread {
public:
    /// Starts `run(state)` on a new thread; @p run takes a `const std::shared_ptr<State>&`. The
    /// thread holds its own reference to @p state until @p run returns; @p run must not throw.
    /// Throws std::system_error when the system cannot start a thread (as std::thread does):
    /// nothing runs then.
    template <class Run>
    OwnedThread(std::shared_ptr<State> state, Run run)
        : state_(std::move(state)), thread_(Start(state_, std::move(run))) {
        static_assert(std::is_invocable_v<Run&, const std::shared_ptr<State>&>);
    }

    /// Asks the thread to stop (State::AskToStop(), under the state's mutex) and ends it as
    /// that answer says (EndOwnedThread()). Returns without waiting on the system; never fails.
    /// The owner's reference to the state goes; the thread's stays until its function returns.
    ~OwnedThread() {
        static_assert(
            std::is_same_v<decltype(std::declval<State&>().AskToStop()), bool> &&
            std::is_same_v<std::remove_cv_t<decltype(std::declval<State&>().mutex)>, std::mutex>);
        bool held = false;
        {
            std::lock_guard lock(state_->mutex);
            held = state_->AskToStop();
        }
        EndOwnedThread(thread_, held);
    }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    /// The shared state, for as long as the owner lives.
    State* operator->() const { return state_.get(); }
    State& operator*() const { return *state_; }
    /// The owner's reference to the shared state, for what may outlive the owner (a Request
    /// that holds on to it, say). Never null.
    const std::shared_ptr<State>& SharedState() const { return state_; }

private:
    template <class Run>
    static std::thread Start(std::shared_ptr<State> state, Run run) {
        detail::OwnedThreadStarting();
        try {
            return std::thread([state = std::move(state), run = std::move(run)]() mutable {
                {
                    const std::shared_ptr<State> held_by_thread = std::move(state);
                    Run body = std::move(run);
                    body(held_by_thread);
                }
                detail::OwnedThreadFinished();
            });
        } catch (...) {
            detail::OwnedThreadFinished();
            throw;
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace board
