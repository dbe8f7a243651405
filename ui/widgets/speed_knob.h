// SPDX-License-Identifier: MIT
#pragma once

#include <QDial>
#include <QIcon>

// Rotary knob: a handle on a round face, turned with the left mouse button, the wheel or (once
// a click gave it focus) the keys. Positions run clockwise over a 320 degree sweep from just
// left of straight down, round through the top, to just right of it. Range, value, the change
// signal (valueChanged, once per new value) and the key steps are QDial's; the painting and the
// angle mapping are ours, and QDial's notches and wrapping are not used.
class SpeedKnob : public QDial {
    Q_OBJECT

public:
    explicit SpeedKnob(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF centre() const;
    void setPositionFromPointer(QPointF point);

    QIcon background_;
    QIcon handle_;
};
