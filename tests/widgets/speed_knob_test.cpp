// SPDX-License-Identifier: MIT
#include "ui/widgets/speed_knob.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "tests/widgets/grab_sampling.h"

namespace {

constexpr double kHandleRadius = 30.0;

// Where a pointer (or the handle) at the given angle, clockwise from straight down, lies.
QPointF pointAt(const SpeedKnob& knob, double degrees, double radius = kHandleRadius) {
    const double radians = qDegreesToRadians(degrees);
    return QRectF(knob.rect()).center() +
           QPointF(-radius * std::sin(radians), radius * std::cos(radians));
}

QList<int> emitted(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& arguments : spy) values << arguments.at(0).toInt();
    return values;
}

// The handle picture is orange; the face under it is a cool grey.
bool looksLikeHandle(const QColor& colour) {
    return colour.red() > 200 && colour.red() - colour.blue() > 60;
}

}  // namespace

class SpeedKnobTest : public QObject {
    Q_OBJECT

private slots:
    void startsAtTheFirstOfSixtyFourPositions() {
        SpeedKnob knob;
        QCOMPARE(knob.minimum(), 0);
        QCOMPARE(knob.maximum(), 63);
        QCOMPARE(knob.value(), 0);
        QCOMPARE(knob.sizeHint(), QSize(85, 85));
    }

    void setValueClampsAndSignalsOnlyChanges_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("new position") << 0 << 40 << 40 << QList<int>{40};
        QTest::newRow("same position") << 40 << 40 << 40 << QList<int>{};
        QTest::newRow("above the range") << 10 << 99 << 63 << QList<int>{63};
        QTest::newRow("above the range at the end") << 63 << 64 << 63 << QList<int>{};
        QTest::newRow("below the range") << 10 << -1 << 0 << QList<int>{0};
    }

    void setValueClampsAndSignalsOnlyChanges() {
        QFETCH(int, start);
        QFETCH(int, requested);
        QFETCH(int, position);
        QFETCH(QList<int>, expected);
        SpeedKnob knob;
        knob.setValue(start);
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        knob.setValue(requested);
        QCOMPARE(knob.value(), position);
        QCOMPARE(emitted(spy), expected);
    }

    void narrowingTheRangeClampsThePosition() {
        SpeedKnob knob;
        knob.setValue(50);
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        knob.setRange(0, 20);
        QCOMPARE(knob.value(), 20);
        QCOMPARE(emitted(spy), QList<int>{20});
        knob.setRange(5, 1);  // an upside-down range collapses onto its minimum
        QCOMPARE(knob.minimum(), 5);
        QCOMPARE(knob.maximum(), 5);
        QCOMPARE(knob.value(), 5);
    }

    void leftDragFollowsThePointerAngle() {
        SpeedKnob knob;
        knob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knob));
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);

        QTest::mousePress(&knob, Qt::LeftButton, {}, pointAt(knob, 90).toPoint());  // left
        QCOMPARE(knob.value(), 14);
        const double angleOf31 = 20.0 + 320.0 * 31 / 63;  // just left of the top
        QTest::mouseMove(&knob, pointAt(knob, angleOf31).toPoint());
        QCOMPARE(knob.value(), 31);
        QTest::mouseMove(&knob, pointAt(knob, angleOf31, 15).toPoint());  // nearer in: same
        QTest::mouseMove(&knob, pointAt(knob, 270).toPoint());            // right
        QCOMPARE(knob.value(), 49);
        QTest::mouseMove(&knob, pointAt(knob, 350).toPoint());  // the gap, nearer the last end
        QCOMPARE(knob.value(), 63);
        QTest::mouseMove(&knob, pointAt(knob, 355).toPoint());  // still there
        QTest::mouseMove(&knob, pointAt(knob, 5).toPoint());    // the gap, nearer the first end
        QCOMPARE(knob.value(), 0);
        QTest::mouseRelease(&knob, Qt::LeftButton, {}, pointAt(knob, 5).toPoint());

        QCOMPARE(emitted(spy), (QList<int>{14, 31, 49, 63, 0}));

        QTest::mouseMove(&knob, pointAt(knob, 180).toPoint());  // button up: no longer turning
        QCOMPARE(knob.value(), 0);
    }

    void otherButtonsAndTheCornersDoNothing_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("where");

        QTest::newRow("right button on the face") << Qt::RightButton << QPoint(42, 12);
        QTest::newRow("middle button on the face") << Qt::MiddleButton << QPoint(42, 12);
        QTest::newRow("left button off the round face") << Qt::LeftButton << QPoint(1, 1);
    }

    void otherButtonsAndTheCornersDoNothing() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, where);
        SpeedKnob knob;
        knob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knob));
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        QTest::mousePress(&knob, button, {}, where);
        QTest::mouseMove(&knob, pointAt(knob, 270).toPoint());
        QTest::mouseRelease(&knob, button, {}, pointAt(knob, 270).toPoint());
        QCOMPARE(knob.value(), 0);
        QCOMPARE(spy.count(), 0);
    }

    void disabledKnobIgnoresTheMouse() {
        SpeedKnob knob;
        knob.setEnabled(false);
        knob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knob));
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        QTest::mousePress(&knob, Qt::LeftButton, {}, pointAt(knob, 180).toPoint());
        QTest::mouseMove(&knob, pointAt(knob, 270).toPoint());
        QTest::mouseRelease(&knob, Qt::LeftButton, {}, pointAt(knob, 270).toPoint());
        QCOMPARE(knob.value(), 0);
        QCOMPARE(spy.count(), 0);
    }

    void arrowKeysStepThePosition() {
        SpeedKnob knob;
        knob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knob));
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        QTest::keyClick(&knob, Qt::Key_Down);  // already at the first position
        QTest::keyClick(&knob, Qt::Key_Up);
        QTest::keyClick(&knob, Qt::Key_Right);
        QTest::keyClick(&knob, Qt::Key_Left);
        QTest::keyClick(&knob, Qt::Key_End);
        QTest::keyClick(&knob, Qt::Key_Up);  // already at the last position
        QCOMPARE(emitted(spy), (QList<int>{1, 2, 1, 63}));
    }

    // The page keys, Home and the wheel come with the slider base; a page is eight positions.
    void otherKeysAndTheWheelStepThePosition_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");  // 0: one wheel notch up, -1: one notch down
        QTest::addColumn<int>("expected");

        QTest::newRow("page up") << 10 << int(Qt::Key_PageUp) << 18;
        QTest::newRow("page up near the end") << 60 << int(Qt::Key_PageUp) << 63;
        QTest::newRow("page down") << 10 << int(Qt::Key_PageDown) << 2;
        QTest::newRow("page down near the start") << 3 << int(Qt::Key_PageDown) << 0;
        QTest::newRow("home") << 10 << int(Qt::Key_Home) << 0;
        const int notch = QApplication::wheelScrollLines();  // positions per notch
        QTest::newRow("wheel up") << 10 << 0 << 10 + notch;
        QTest::newRow("wheel down") << 10 << -1 << 10 - notch;
    }

    void otherKeysAndTheWheelStepThePosition() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        SpeedKnob knob;
        knob.show();
        QVERIFY(QTest::qWaitForWindowExposed(&knob));
        knob.setValue(start);
        QSignalSpy spy(&knob, &SpeedKnob::valueChanged);
        if (key > 0) {
            QTest::keyClick(&knob, Qt::Key(key));
        } else {
            const QPoint middle = knob.rect().center();
            QWheelEvent wheel(middle, knob.mapToGlobal(middle), {}, {0, key == 0 ? 120 : -120},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&knob, &wheel);
        }
        QCOMPARE(knob.value(), expected);
        QCOMPARE(emitted(spy), QList<int>{expected});
    }

    // Tab passes the knob by; a click on it gives it the focus, so the keys then turn it.
    void focusComesOnlyFromAClick() {
        QWidget window;
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        auto* knob = new SpeedKnob(&window);
        auto* after = new QPushButton(QStringLiteral("after"), &window);
        knob->move(0, 40);
        after->move(0, 140);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);

        QTest::mouseClick(knob, Qt::LeftButton, {}, pointAt(*knob, 90).toPoint());
        QCOMPARE(QApplication::focusWidget(), knob);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(knob->value(), 15);
    }

    void handleIsPaintedAtItsAngle_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("elsewhere");  // an angle where the handle must not be

        QTest::newRow("first, lower left") << 0 << 20.0 << 340.0;
        QTest::newRow("last, lower right") << 63 << 340.0 << 20.0;
        QTest::newRow("middle, top") << 31 << 20.0 + 320.0 * 31 / 63 << 90.0;
    }

    void handleIsPaintedAtItsAngle() {
        QFETCH(int, position);
        QFETCH(double, angle);
        QFETCH(double, elsewhere);
        SpeedKnob knob;
        knob.resize(85, 85);
        knob.setValue(position);
        const QImage picture = grabbed(knob);

        const QPointF centre = pointAt(knob, angle);
        for (const QPointF nudge : {QPointF(0, 0), QPointF(-2, 0), QPointF(2, 0), QPointF(0, 2)}) {
            const QColor colour = colourAt(picture, centre + nudge);
            QVERIFY2(looksLikeHandle(colour), qPrintable(colour.name()));
        }
        QVERIFY(!looksLikeHandle(colourAt(picture, pointAt(knob, elsewhere))));
        QVERIFY(!looksLikeHandle(colourAt(picture, centre + QPointF(0, -6))));
    }

    // The face is drawn pixel for pixel from the picture made for the target's density, both on
    // the screen (grab) and into an image of its own density (render).
    void faceIsDrawnUnscaledFromThePictureOfTheDensity_data() {
        QTest::addColumn<qreal>("renderedRatio");  // 0: grab at the screen's density
        QTest::newRow("grabbed") << 0.0;
        QTest::newRow("rendered at 1x") << 1.0;
        QTest::newRow("rendered at 2x") << 2.0;
    }

    void faceIsDrawnUnscaledFromThePictureOfTheDensity() {
        QFETCH(qreal, renderedRatio);
        SpeedKnob knob;
        knob.resize(85, 85);
        QImage picture;
        if (renderedRatio == 0.0) {
            picture = grabbed(knob).convertToFormat(QImage::Format_ARGB32);
        } else {
            picture = QImage(QSize(85, 85) * renderedRatio, QImage::Format_ARGB32);
            picture.setDevicePixelRatio(renderedRatio);
            picture.fill(Qt::transparent);
            knob.render(&picture);
        }
        const bool doubleDensity = picture.devicePixelRatio() > 1.5;
        const QImage face = QImage(doubleDensity ? ":/assets/knob_background@2x.png"
                                                 : ":/assets/knob_background.png")
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), face.size());

        const QPoint handle = (pointAt(knob, 20) * picture.devicePixelRatio()).toPoint();
        const int handleReach = static_cast<int>(7 * picture.devicePixelRatio());
        int compared = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                if (qAlpha(face.pixel(x, y)) != 255) continue;
                if (std::abs(x - handle.x()) <= handleReach &&
                    std::abs(y - handle.y()) <= handleReach)
                    continue;
                QCOMPARE(picture.pixel(x, y), face.pixel(x, y));
                ++compared;
            }
        }
        QVERIFY(compared > face.width() * face.height() / 2);
    }

    void disabledKnobIsDrawnDimmed() {
        SpeedKnob knob;
        knob.resize(85, 85);
        const QImage enabled = grabbed(knob);
        knob.setEnabled(false);
        const QImage disabled = grabbed(knob);
        const QPointF handle = pointAt(knob, 20);
        const QPointF bezelBottom(42.5, 81.5);
        for (const QPointF spot : {handle, bezelBottom}) {
            const QColor before = colourAt(enabled, spot);
            const QColor after = colourAt(disabled, spot);
            QVERIFY2(!near(before, after, 20),
                     qPrintable(before.name() + QStringLiteral(" ") + after.name()));
        }
    }
};

QTEST_MAIN(SpeedKnobTest)
#include "speed_knob_test.moc"
