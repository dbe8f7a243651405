// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QWidget>

// Rotary knob: a handle on a round face, turned with the left mouse button (or the arrow keys
// once it has focus). Positions run clockwise over a 320 degree sweep from just left of straight
// down, round through the top, to just right of it.
class SpeedKnob : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)

public:
    explicit SpeedKnob(QWidget* parent = nullptr);

    int position() const { return position_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // A maximum below the minimum is raised to it; the position is clamped into the new range.
    void setRange(int minimum, int maximum);
    void setMinimum(int minimum);
    void setMaximum(int maximum);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Clamped to the range; emits positionChanged only when the position actually changes.
    void setPosition(int position);

signals:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointF centre() const;
    void setPositionFromPointer(QPointF point);

    int minimum_ = 0;
    int maximum_ = 63;
    int position_ = 0;
    bool dragging_ = false;
    QIcon background_;
    QIcon handle_;
};
