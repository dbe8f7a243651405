// SPDX-License-Identifier: MIT
#include "ui/fit_to_text.h"

#include <QEvent>
#include <QHash>
#include <QLabel>

namespace {

/// One label's widths by text; a child of the label, so it goes with it.
class WidthMemo : public QObject {
public:
    // The label owns the memo as its child and sends it its events through the filter.
    explicit WidthMemo(QLabel& label) : QObject(&label) { label.installEventFilter(this); }

    int WidthFor(const QLabel& label) {
        const auto known = widths_.constFind(label.text());
        if (known != widths_.cend()) {
            return *known;
        }
        // Measured only for a text not seen since the last font or style change.
        const int width = label.sizeHint().width();
        widths_.insert(label.text(), width);
        return width;
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            widths_.clear();
        }
        // False lets the label handle the event as usual; the memo only watches.
        return false;
    }

private:
    QHash<QString, int> widths_;
};

WidthMemo& MemoOf(QLabel& label) {
    for (QObject* child : label.children()) {
        if (auto* memo = dynamic_cast<WidthMemo*>(child)) {
            return *memo;
        }
    }
    // Not a leak: the constructor makes the label the parent, and later calls find the memo among
    // its children.
    return *new WidthMemo(label);
}

}  // namespace

void FitWidthToText(QLabel& label) {
    label.resize(MemoOf(label).WidthFor(label), label.height());
}
