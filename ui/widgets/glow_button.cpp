// SPDX-License-Identifier: MIT
#include "ui/widgets/glow_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "ui/widgets/two_part_gradient.h"

namespace {

constexpr qreal kCornerRadius = 3.0;
constexpr int kFocusInset = 3;

const TwoPartGradient kNormalFace{QColor(0xF5F9FF), QColor(0xE2ECFA), QColor(0xD2E0F6),
                                  QColor(0xEDF3FD), QColor(0x8CA6CC)};
const TwoPartGradient kHoveredFace{QColor(0xE1F0F5), QColor(0xB2D2F9), QColor(0xADC8F5),
                                   QColor(0xF4F8FF), QColor(0x7496C2)};
const TwoPartGradient kPressedFace{QColor(0xCAD8F5), QColor(0xA0BDF9), QColor(0x9CB4F5),
                                   QColor(0xDCDFFF), QColor(0x5B7DB1)};
const TwoPartGradient kDisabledFace{QColor(0xF2F2F2), QColor(0xF2F2F2), QColor(0xB6B6B6),
                                    QColor(0xF2F2F2), QColor(0xB0B0B0)};
const QColor kDisabledText(0x8D8D8D);

}  // namespace

GlowButton::GlowButton(QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
}

QSize GlowButton::sizeHint() const {
    return QPushButton::sizeHint().expandedTo({100, 33});
}

void GlowButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void GlowButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}

void GlowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const TwoPartGradient& look = !isEnabled()                ? kDisabledFace
                                  : (isDown() || isChecked()) ? kPressedFace
                                  : underMouse()              ? kHoveredFace
                                                              : kNormalFace;
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(look.border);
    painter.setBrush(look.brushFor(face));
    painter.drawRoundedRect(face, kCornerRadius, kCornerRadius);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        focus.backgroundColor = look.upperTo;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    int textFlags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        textFlags |= Qt::TextHideMnemonic;
    painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : kDisabledText);
    painter.drawText(rect(), textFlags, text());
}
