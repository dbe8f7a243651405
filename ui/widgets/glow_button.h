// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

// Push button with a rounded two-part gradient face that lights up under the pointer and
// darkens while pressed. Clicking, shortcuts and focus handling are QPushButton's.
class GlowButton : public QPushButton {
    Q_OBJECT

public:
    explicit GlowButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
