// SPDX-License-Identifier: MIT
#include "ui/widgets/knob_geometry.h"

#include <QTest>

using namespace knob_geometry;

// Checks the arithmetic that links a pointer offset, an angle and a knob position, with plain
// numbers and no widget, so no application object is created. Angles are degrees clockwise from
// straight down: left is 90, up 180, right 270. Positions are spread evenly from 20 to 340
// degrees, which leaves a 40 degree gap at the bottom. Each direction is tested against literals
// first, and then the two are run against each other.
class KnobGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void positionForAngle_data() {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");

        QTest::newRow("first position, 20 deg left of down") << 20.0 << 0 << 63 << 0;
        QTest::newRow("last position, 20 deg right of down") << 340.0 << 0 << 63 << 63;
        // 63 steps share 320 degrees, about 5.08 each. Position 31 lies at 20 + 31 * 5.08 = 177.46
        // and 32 at 182.54, so the rounding border between them is exactly 180.
        QTest::newRow("31 just left of the top") << 177.46 << 0 << 63 << 31;
        QTest::newRow("32 just right of the top") << 182.54 << 0 << 63 << 32;
        QTest::newRow("a hair left of the top rounds to 31") << 179.9 << 0 << 63 << 31;
        QTest::newRow("a hair right of the top rounds to 32") << 180.1 << 0 << 63 << 32;
        // Half a step is 2.54 degrees, which puts the border between 0 and 1 at 22.54.
        QTest::newRow("below half a step rounds down") << 22.4 << 0 << 63 << 0;
        QTest::newRow("above half a step rounds up") << 22.6 << 0 << 63 << 1;
        // (90 - 20) / 5.08 = 13.8 rounds to 14, and (270 - 20) / 5.08 = 49.2 rounds to 49.
        QTest::newRow("left") << 90.0 << 0 << 63 << 14;
        QTest::newRow("right") << 270.0 << 0 << 63 << 49;
        // Inside the gap the nearer end wins, with straight down as the divide.
        QTest::newRow("gap next to the first end") << 10.0 << 0 << 63 << 0;
        QTest::newRow("gap just below the first end") << 19.9 << 0 << 63 << 0;
        QTest::newRow("gap next to the last end") << 350.0 << 0 << 63 << 63;
        QTest::newRow("gap just below the last end") << 340.1 << 0 << 63 << 63;
        QTest::newRow("gap a hair right of down") << 359.9 << 0 << 63 << 63;
        QTest::newRow("gap a hair left of down") << 0.1 << 0 << 63 << 0;
        // -10 becomes 350, which is in the gap on the last end's side; 380 becomes 20, the first
        // position.
        QTest::newRow("negative angle wraps round") << -10.0 << 0 << 63 << 63;
        QTest::newRow("angle past a turn wraps round") << 380.0 << 0 << 63 << 0;
        QTest::newRow("other range, first") << 20.0 << 10 << 20 << 10;
        // Ten steps of 32 degrees: (180 - 20) / 32 = 5, added to the minimum of 10.
        QTest::newRow("other range, top") << 180.0 << 10 << 20 << 15;
        QTest::newRow("other range, last") << 340.0 << 10 << 20 << 20;
        // A range of one value has no step size to divide by; the answer must still be that value.
        QTest::newRow("empty range") << 180.0 << 5 << 5 << 5;
    }

    void positionForAngle() {
        QFETCH(double, angle);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, position);
        // The qualifier is needed: inside this slot the bare name finds the slot itself, which
        // hides the function under test.
        QCOMPARE(knob_geometry::positionForAngle(angle, minimum, maximum), position);
    }

    void angleForPosition_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("angle");

        QTest::newRow("first") << 0 << 20.0;
        QTest::newRow("last") << 63 << 340.0;
        QTest::newRow("31") << 31 << 20.0 + 320.0 * 31 / 63;
        QTest::newRow("below the range clamps") << -4 << 20.0;
        QTest::newRow("above the range clamps") << 64 << 340.0;
    }

    void angleForPosition() {
        QFETCH(int, position);
        QFETCH(double, angle);
        // QCOMPARE compares doubles with a relative tolerance, so a difference in the last bits
        // does not fail.
        QCOMPARE(knob_geometry::angleForPosition(position, 0, 63), angle);
    }

    // Redrawing the knob at a position and reading that angle back must not shift it. Truncating
    // instead of rounding could lose a step wherever the angle comes out a hair low.
    void everyPositionMapsBackToItself() {
        for (int position = 0; position <= 63; ++position) {
            const double angle = knob_geometry::angleForPosition(position, 0, 63);
            QCOMPARE(knob_geometry::positionForAngle(angle, 0, 63), position);
        }
    }

    void offsetsAndAnglesAgree_data() {
        QTest::addColumn<QPointF>("offset");  // screen coordinates, y down
        QTest::addColumn<double>("angle");

        QTest::newRow("down") << QPointF(0, 30) << 0.0;
        QTest::newRow("left") << QPointF(-30, 0) << 90.0;
        QTest::newRow("up") << QPointF(0, -30) << 180.0;
        QTest::newRow("right") << QPointF(30, 0) << 270.0;
        // About (-10.26, 28.19): left of the centre and, with y growing downwards, below it.
        QTest::newRow("lower left, first position")
            << QPointF(-30 * std::sin(qDegreesToRadians(20.0)),
                       30 * std::cos(qDegreesToRadians(20.0)))
            << 20.0;
    }

    void offsetsAndAnglesAgree() {
        QFETCH(QPointF, offset);
        QFETCH(double, angle);
        // An absolute tolerance, because a relative one is of no use against the expected 0 of the
        // first row.
        QVERIFY(qAbs(angleOfOffset(offset) - angle) < 1e-9);
        // The radius has to equal the length of the offsets in the table, 30, for the way back to
        // meet the same point.
        const QPointF onCircle = offsetForAngle(angle, 30.0);
        QVERIFY2(qAbs(onCircle.x() - offset.x()) < 1e-9 && qAbs(onCircle.y() - offset.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(onCircle.x()).arg(onCircle.y())));
    }
};

QTEST_APPLESS_MAIN(KnobGeometryTest)
#include "knob_geometry_test.moc"
