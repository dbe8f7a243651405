// SPDX-License-Identifier: MIT
#include "qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

namespace {

const QEvent::Type kRunPosted = static_cast<QEvent::Type>(QEvent::registerEventType());

/// Owns a Qt object whose signal drives a callback; destroying it ends the registration.
class QtSubscription final : public board::Subscription {
public:
    explicit QtSubscription(QObject* object) : object_(object) {}
    ~QtSubscription() override { delete object_; }
    QtSubscription(const QtSubscription&) = delete;
    QtSubscription& operator=(const QtSubscription&) = delete;

private:
    QObject* object_;
};

}  // namespace

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) {}

void QtEventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    QCoreApplication::postEvent(this, new QEvent(kRunPosted));
}

void QtEventLoop::customEvent(QEvent* /*event*/) {
    // Only Post() sends events to this object. The event itself is not looked at: it crossed
    // threads inside Qt's queue, which thread checkers cannot follow.
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) {
            return;
        }
        fn = std::move(posted_.front());
        posted_.pop_front();
    }
    fn();
}

std::unique_ptr<board::Subscription> QtEventLoop::WatchReadable(int fd,
                                                                std::function<void()> on_readable) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [fn = std::move(on_readable)] { fn(); });
    return std::make_unique<QtSubscription>(notifier);
}

std::unique_ptr<board::Subscription> QtEventLoop::Every(std::chrono::milliseconds interval,
                                                        std::function<void()> on_tick) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [fn = std::move(on_tick)] { fn(); });
    timer->start(interval);
    return std::make_unique<QtSubscription>(timer);
}
