// SPDX-License-Identifier: MIT
#include "ui/widgets/speed_knob.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/knob_geometry.h"

namespace {

constexpr int kFaceSize = 85;
constexpr int kHandleSize = 9;
constexpr double kHandleRadius = 30.0;
constexpr int kPageStep = 8;
constexpr qreal kDisabledOpacity = 0.45;

// Both resolutions are added by name, so the sharp one is there whatever the screen's scale
// was when the knob was made (a QIcon looks for "@2x" only at the current scale).
QIcon picture(const QString& baseName) {
    QIcon icon;
    icon.addFile(QStringLiteral(":/assets/%1.png").arg(baseName));
    icon.addFile(QStringLiteral(":/assets/%1@2x.png").arg(baseName));
    return icon;
}

// The resolution actually painted on: render() into an image may differ from the screen's.
qreal targetPixelRatio(QPainter& painter, const QWidget& widget) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine && engine->paintDevice()) return engine->paintDevice()->devicePixelRatio();
    return widget.devicePixelRatio();
}

// Snaps a logical coordinate to the nearest device pixel so pictures are not smeared.
qreal snapped(qreal logical, qreal pixelRatio) {
    return std::round(logical * pixelRatio) / pixelRatio;
}

}  // namespace

SpeedKnob::SpeedKnob(QWidget* parent)
    : QWidget(parent), background_(picture("knob_background")), handle_(picture("knob_handle")) {
    setFocusPolicy(Qt::ClickFocus);
}

QSize SpeedKnob::sizeHint() const {
    return {kFaceSize, kFaceSize};
}

QSize SpeedKnob::minimumSizeHint() const {
    return sizeHint();
}

void SpeedKnob::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    const int before = position_;
    position_ = std::clamp(position_, minimum_, maximum_);
    update();
    if (position_ != before) emit positionChanged(position_);
}

void SpeedKnob::setMinimum(int minimum) {
    setRange(minimum, std::max(minimum, maximum_));
}

void SpeedKnob::setMaximum(int maximum) {
    setRange(std::min(minimum_, maximum), maximum);
}

void SpeedKnob::setPosition(int position) {
    const int clamped = std::clamp(position, minimum_, maximum_);
    if (clamped == position_) return;
    position_ = clamped;
    update();
    emit positionChanged(position_);
}

QPointF SpeedKnob::centre() const {
    return QRectF(rect()).center();
}

void SpeedKnob::setPositionFromPointer(QPointF point) {
    const QPointF offset = point - centre();
    if (offset.isNull()) return;  // the very centre has no angle
    setPosition(
        knob_geometry::positionForAngle(knob_geometry::angleOfOffset(offset), minimum_, maximum_));
}

void SpeedKnob::mousePressEvent(QMouseEvent* event) {
    const QPointF offset = event->position() - centre();
    const bool onFace = std::hypot(offset.x(), offset.y()) <= kFaceSize / 2.0;
    if (event->button() != Qt::LeftButton || !onFace) {
        event->ignore();
        return;
    }
    event->accept();
    dragging_ = true;
    setPositionFromPointer(event->position());
}

void SpeedKnob::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    setPositionFromPointer(event->position());
}

void SpeedKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    dragging_ = false;
}

void SpeedKnob::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            setPosition(position_ + 1);
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
            setPosition(position_ - 1);
            break;
        case Qt::Key_PageUp:
            setPosition(position_ + kPageStep);
            break;
        case Qt::Key_PageDown:
            setPosition(position_ - kPageStep);
            break;
        case Qt::Key_Home:
            setPosition(minimum_);
            break;
        case Qt::Key_End:
            setPosition(maximum_);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void SpeedKnob::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) dragging_ = false;
    QWidget::changeEvent(event);
}

void SpeedKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = targetPixelRatio(painter, *this);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);

    const QPointF middle = centre();
    const QPointF faceCorner(snapped(middle.x() - kFaceSize / 2.0, ratio),
                             snapped(middle.y() - kFaceSize / 2.0, ratio));
    painter.drawPixmap(faceCorner, background_.pixmap(QSize(kFaceSize, kFaceSize), ratio));

    const QPointF handleCentre =
        middle + knob_geometry::offsetForAngle(
                     knob_geometry::angleForPosition(position_, minimum_, maximum_), kHandleRadius);
    const QPointF handleCorner(snapped(handleCentre.x() - kHandleSize / 2.0, ratio),
                               snapped(handleCentre.y() - kHandleSize / 2.0, ratio));
    painter.drawPixmap(handleCorner, handle_.pixmap(QSize(kHandleSize, kHandleSize), ratio));
}
