// SPDX-License-Identifier: MIT
#include "ui/widgets/level_slider.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "ui/widgets/two_part_gradient.h"

namespace {

constexpr int kThumbAcross = 20;
constexpr int kThumbAlong = 12;
constexpr int kTrackWidth = 4;  // the gradient; its border lies around it
constexpr int kEndMargin = 4;   // between the widget's edge and the thumb at either end
constexpr int kTickLength = 5;
constexpr int kTickGap = 2;  // between a tick and the thumb

const TwoPartGradient kNormalThumb{QColor(0xC8DBEE), QColor(0xC9DDF6), QColor(0xC0D4ED),
                                   QColor(0xD0E1F7), QColor(0x406F9D)};
const TwoPartGradient kHoveredThumb{QColor(0xFFFDEB), QColor(0xFFECAC), QColor(0xFFDA59),
                                    QColor(0xFFE9A4), QColor(0xDBCE99)};
const TwoPartGradient kPressedThumb{QColor(0xF1AF76), QColor(0xF39041), QColor(0xF1720E),
                                    QColor(0xFD9F4C), QColor(0x7B6645)};
const QColor kTrackBorder(0x7496C2);

}  // namespace

LevelSlider::LevelSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    setRange(0, 255);
    setValue(0);
    setSingleStep(1);
    setPageStep(16);
    setTickPosition(QSlider::TicksBothSides);
    setTickInterval(16);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

QSize LevelSlider::sizeHint() const {
    return {56, 264};
}

QSize LevelSlider::minimumSizeHint() const {
    return {2 * (kTickLength + kTickGap) + kThumbAcross, 2 * kEndMargin + 4 * kThumbAlong};
}

int LevelSlider::thumbTravel() const {
    return std::max(0, height() - 2 * kEndMargin - kThumbAlong);
}

int LevelSlider::thumbTopFor(int value) const {
    return kEndMargin + QStyle::sliderPositionFromValue(minimum(), maximum(), value, thumbTravel(),
                                                        !invertedAppearance());
}

int LevelSlider::valueForThumbTop(int thumbTop) const {
    return QStyle::sliderValueFromPosition(minimum(), maximum(), thumbTop - kEndMargin,
                                           thumbTravel(), !invertedAppearance());
}

QRect LevelSlider::thumbRect() const {
    return {(width() - kThumbAcross) / 2, thumbTopFor(sliderPosition()), kThumbAcross, kThumbAlong};
}

bool LevelSlider::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            setThumbHovered(
                thumbRect().contains(static_cast<QHoverEvent*>(event)->position().toPoint()));
            break;
        case QEvent::HoverLeave:
            setThumbHovered(false);
            break;
        default:
            break;
    }
    return QSlider::event(event);
}

void LevelSlider::setThumbHovered(bool hovered) {
    if (hovered == thumbHovered_) return;
    thumbHovered_ = hovered;
    update();
}

void LevelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || maximum() == minimum()) {
        event->ignore();
        return;
    }
    event->accept();
    const int y = event->position().toPoint().y();
    const QRect thumb = thumbRect();
    setSliderDown(true);
    if (y >= thumb.top() && y <= thumb.bottom()) {
        dragOffset_ = y - thumb.top();  // take hold where pressed; the value stays
    } else {
        dragOffset_ = kThumbAlong / 2;  // the thumb jumps to centre under the pointer
        setSliderPosition(valueForThumbTop(y - dragOffset_));
    }
    update();
}

void LevelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(valueForThumbTop(event->position().toPoint().y() - dragOffset_));
}

void LevelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(false);
    setThumbHovered(thumbRect().contains(event->position().toPoint()));
    update();
}

void LevelSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTicks(painter);
    paintTrack(painter);
    paintThumb(painter);
}

void LevelSlider::paintTicks(QPainter& painter) const {
    if (tickPosition() == QSlider::NoTicks) return;
    const int interval = tickInterval() > 0 ? tickInterval() : pageStep();
    const QColor dark = isEnabled() ? QColor(0x808080) : QColor(Qt::black);
    const QColor light = QColor(Qt::white);
    const int thumbLeft = (width() - kThumbAcross) / 2;
    const int leftTick = thumbLeft - kTickGap - kTickLength;
    const int rightTick = thumbLeft + kThumbAcross + kTickGap;

    auto paintTickAt = [&](int value) {
        const int y = thumbTopFor(value) + kThumbAlong / 2;
        for (const int x : {leftTick, rightTick}) {
            if (x == leftTick && !(tickPosition() & QSlider::TicksLeft)) continue;
            if (x == rightTick && !(tickPosition() & QSlider::TicksRight)) continue;
            painter.fillRect(x, y, kTickLength, 1, dark);
            // The light line under the dark one makes it look engraved; a disabled slider
            // draws its ticks flat black.
            if (isEnabled()) painter.fillRect(x + 1, y + 1, kTickLength, 1, light);
        }
    };
    for (int value = minimum(); value < maximum(); value += interval) paintTickAt(value);
    paintTickAt(maximum());
}

void LevelSlider::paintTrack(QPainter& painter) const {
    const int top = kEndMargin + kThumbAlong / 2 - 2;
    const int bottom = height() - kEndMargin - kThumbAlong / 2 + 2;
    const QRect outer((width() - kTrackWidth) / 2 - 1, top, kTrackWidth + 2, bottom - top);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    if (!isEnabled()) {
        painter.fillRect(outer, Qt::black);
        return;
    }
    painter.fillRect(outer, kTrackBorder);
    QLinearGradient fill(inner.left(), 0, inner.left() + inner.width(), 0);
    fill.setColorAt(0.0, Qt::white);
    fill.setColorAt(1.0, Qt::black);
    painter.fillRect(inner, fill);
}

void LevelSlider::paintThumb(QPainter& painter) const {
    const QRect thumb = thumbRect();
    if (!isEnabled()) {
        painter.fillRect(thumb, Qt::black);
        return;
    }
    const TwoPartGradient& look = isSliderDown()  ? kPressedThumb
                                  : thumbHovered_ ? kHoveredThumb
                                                  : kNormalThumb;
    painter.fillRect(thumb, look.border);
    const QRect face = thumb.adjusted(1, 1, -1, -1);
    painter.fillRect(face, look.brushFor(face));
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(thumb.adjusted(-2, -2, 1, 1));
    }
}
