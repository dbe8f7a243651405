// SPDX-License-Identifier: MIT
#pragma once

#include <QSlider>

// Vertical level slider for one colour channel: 0 at the bottom, 255 at the top. Painted by
// hand (gradient track, ticks on both sides, a two-part gradient thumb) because styling a
// QSlider with a style sheet drops its tick marks. Keyboard and value handling are QSlider's;
// the mouse maps the pointer over the same span the thumb is painted on.
class LevelSlider : public QSlider {
    Q_OBJECT

public:
    explicit LevelSlider(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int thumbTravel() const;
    int thumbTopFor(int value) const;
    int valueForThumbTop(int thumbTop) const;
    QRect thumbRect() const;
    void paintTicks(QPainter& painter) const;
    void paintTrack(QPainter& painter) const;
    void paintThumb(QPainter& painter) const;
    void setThumbHovered(bool hovered);

    bool thumbHovered_ = false;
    int dragOffset_ = 0;  // pointer y minus thumb top while the left button is held
};
