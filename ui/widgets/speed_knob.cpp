// SPDX-License-Identifier: MIT
#include "ui/widgets/speed_knob.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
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

SpeedKnob::SpeedKnob(QWidget* parent) : QDial(parent) {
    setRange(0, 63);
    setPageStep(kPageStep);
    setFocusPolicy(Qt::ClickFocus);
}

QSize SpeedKnob::sizeHint() const {
    return {kFaceSize, kFaceSize};
}

QSize SpeedKnob::minimumSizeHint() const {
    return sizeHint();
}

QPointF SpeedKnob::centre() const {
    return QRectF(rect()).center();
}

void SpeedKnob::setPositionFromPointer(QPointF point) {
    const QPointF offset = point - centre();
    if (offset.isNull()) return;  // the very centre has no angle
    setSliderPosition(knob_geometry::positionForAngle(knob_geometry::angleOfOffset(offset),
                                                      minimum(), maximum()));
}

void SpeedKnob::mousePressEvent(QMouseEvent* event) {
    const QPointF offset = event->position() - centre();
    const bool onFace = std::hypot(offset.x(), offset.y()) <= kFaceSize / 2.0;
    if (event->button() != Qt::LeftButton || !onFace) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(true);
    setPositionFromPointer(event->position());
}

void SpeedKnob::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setPositionFromPointer(event->position());
}

void SpeedKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(false);
}

void SpeedKnob::paintEvent(QPaintEvent*) {
    // The pictures are read when first painted: the knob starts hidden, and reading them when
    // it was made held up the window's start.
    if (background_.isNull()) {
        background_ = picture("knob_background");
        handle_ = picture("knob_handle");
    }
    QPainter painter(this);
    const qreal ratio = targetPixelRatio(painter, *this);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);

    const QPointF middle = centre();
    const QPointF faceCorner(snapped(middle.x() - kFaceSize / 2.0, ratio),
                             snapped(middle.y() - kFaceSize / 2.0, ratio));
    painter.drawPixmap(faceCorner, background_.pixmap(QSize(kFaceSize, kFaceSize), ratio));

    const QPointF handleCentre =
        middle +
        knob_geometry::offsetForAngle(
            knob_geometry::angleForPosition(sliderPosition(), minimum(), maximum()), kHandleRadius);
    const QPointF handleCorner(snapped(handleCentre.x() - kHandleSize / 2.0, ratio),
                               snapped(handleCentre.y() - kHandleSize / 2.0, ratio));
    painter.drawPixmap(handleCorner, handle_.pixmap(QSize(kHandleSize, kHandleSize), ratio));
}
