// SPDX-License-Identifier: MIT
// Reports a widget's first paint event, for the start-up benchmarks' child programs.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

namespace bench {

class FirstPaint final : public QObject {
public:
    FirstPaint(QObject* watched, std::function<void()> on_painted)
        : on_painted_(std::move(on_painted)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && on_painted_) {
            watched->removeEventFilter(this);
            std::function<void()> once = std::move(on_painted_);
            on_painted_ = nullptr;
            once();
        }
        return false;
    }

private:
    std::function<void()> on_painted_;
};

}  // namespace bench
