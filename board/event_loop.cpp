// SPDX-License-Identifier: MIT
#include "event_loop.h"

namespace board {
namespace {

/// Both the posted call and this subscription live on the loop's thread, so a plain flag
/// tells the call whether it still may run.
class CancellablePost final : public Subscription {
public:
    explicit CancellablePost(std::shared_ptr<bool> wanted) : wanted_(std::move(wanted)) {}
    ~CancellablePost() override { *wanted_ = false; }
    CancellablePost(const CancellablePost&) = delete;
    CancellablePost& operator=(const CancellablePost&) = delete;

private:
    std::shared_ptr<bool> wanted_;
};

}  // namespace

std::unique_ptr<Subscription> EventLoop::PostCancellable(std::function<void()> fn) {
    auto wanted = std::make_shared<bool>(true);
    Post([wanted, fn = std::move(fn)] {
        if (*wanted) fn();
    });
    return std::make_unique<CancellablePost>(std::move(wanted));
}

}  // namespace board
