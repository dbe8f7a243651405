// SPDX-License-Identifier: MIT
#include "node_opener.h"

namespace board {

using Clock = std::chrono::steady_clock;

struct NodeOpener::Job {
    std::string path;
    Late late;
    std::optional<Clock::time_point> started_at;  // set when the opener's thread takes it up
    bool done = false;
    bool gave_up = false;  // its caller stopped waiting: the result goes to the Late call
    bool dropped = false;  // its Request has gone
    OpenResult result;
};

struct NodeOpener::Shared {
    Shared(std::shared_ptr<HidBackend> opener_backend, EventLoop& opener_loop)
        : backend(std::move(opener_backend)), loop(&opener_loop) {}

    std::mutex mutex;
    std::condition_variable work;               // the opener's thread waits here
    std::condition_variable progress;           // Request::Wait() waits here
    const std::shared_ptr<HidBackend> backend;  // as long as the opener's thread runs
    EventLoop* loop = nullptr;                  // until stopping is set
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::unique_ptr<HidHandle>> to_close;  // results nobody took
    std::optional<Clock::time_point> busy_since;       // the thread is opening or closing
    bool stopping = false;

    /// Closes @p handles with @p lock released, the thread busy meanwhile: the system may hold a
    /// close as long as an open. Waiters are told when the close begins, so that their wait
    /// counts from then, and when it ends.
    void CloseBusy(std::unique_lock<std::mutex>& lock,
                   std::vector<std::unique_ptr<HidHandle>> handles) {
        busy_since = Clock::now();
        progress.notify_all();
        lock.unlock();
        handles.clear();
        lock.lock();
        busy_since.reset();
        progress.notify_all();
    }

    /// The owner goes: the opens not yet begun are dropped. An idle thread ends at once; a busy
    /// one when the system lets its open or close return. Under the lock.
    bool AskToStop() {
        stopping = true;
        for (const std::shared_ptr<Job>& job : queue) {
            job->dropped = true;
        }
        queue.clear();
        work.notify_all();
        return busy_since.has_value() || !to_close.empty();
    }
};

NodeOpener::NodeOpener(std::shared_ptr<HidBackend> backend, EventLoop& loop)
    : shared_(std::make_shared<Shared>(std::move(backend), loop), &NodeOpener::Run) {}

NodeOpener::~NodeOpener() = default;

std::unique_ptr<NodeOpener::Request> NodeOpener::Ask(const std::string& path, Late late) {
    auto job = std::make_shared<Job>();
    job->path = path;
    job->late = std::move(late);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(job);
    }
    shared_->work.notify_one();
    return std::unique_ptr<Request>(new Request(shared_.SharedState(), std::move(job)));
}

void NodeOpener::Run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->work.wait(lock, [&] {
            return shared->stopping || !shared->queue.empty() || !shared->to_close.empty();
        });
        if (!shared->to_close.empty()) {
            std::vector<std::unique_ptr<HidHandle>> closing;
            closing.swap(shared->to_close);
            shared->CloseBusy(lock, std::move(closing));
            continue;
        }
        if (shared->stopping) {
            return;
        }
        const std::shared_ptr<Job> job = shared->queue.front();
        shared->queue.pop_front();
        if (job->dropped) {
            continue;
        }
        job->started_at = shared->busy_since = Clock::now();
        shared->progress.notify_all();
        lock.unlock();
        OpenResult result = shared->backend->Open(job->path);
        lock.lock();
        shared->busy_since.reset();
        if (job->dropped || shared->stopping) {
            if (!result.handle) {
                continue;
            }
            std::vector<std::unique_ptr<HidHandle>> closing;
            closing.push_back(std::move(result.handle));  // closed here, not on the loop's thread
            shared->CloseBusy(lock, std::move(closing));
            continue;
        }
        job->result = std::move(result);
        job->done = true;
        shared->progress.notify_all();
        if (job->gave_up) {
            shared->loop->Post([shared, job] {
                OpenResult late_result;
                Late late;
                {
                    std::lock_guard posted_lock(shared->mutex);
                    if (job->dropped || shared->stopping) {
                        return;
                    }
                    late_result = std::move(job->result);
                    late = std::move(job->late);
                }
                if (late) {
                    late(std::move(late_result));
                }
            });
        }
    }
}

NodeOpener::Request::Request(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job)
    : shared_(std::move(shared)), job_(std::move(job)) {}

NodeOpener::Request::~Request() {
    bool close_there = false;
    {
        std::lock_guard lock(shared_->mutex);
        job_->dropped = true;
        if (job_->result.handle && !shared_->stopping) {
            shared_->to_close.push_back(std::move(job_->result.handle));
            close_there = true;
        }
    }
    if (close_there) {
        shared_->work.notify_one();
    }
}

std::optional<OpenResult> NodeOpener::Request::Wait(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (job_->done) {
            return std::move(job_->result);
        }
        // The time counts from when the system began to hold the opener's thread: an open that
        // has merely not been reached yet is waited for.
        std::optional<Clock::time_point> deadline;
        if (wait != kWaitForever) {
            if (job_->started_at) {
                deadline = *job_->started_at + wait;
            } else if (shared_->busy_since) {
                deadline = *shared_->busy_since + wait;
            }
        }
        if (!deadline) {
            shared_->progress.wait(lock);
        } else if (Clock::now() >= *deadline) {
            job_->gave_up = true;
            return std::nullopt;
        } else {
            shared_->progress.wait_until(lock, *deadline);
        }
    }
}

}  // namespace board
