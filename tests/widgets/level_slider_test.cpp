// SPDX-License-Identifier: MIT
#include "ui/widgets/level_slider.h"

#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "tests/widgets/grab_sampling.h"

namespace {

// Drives LevelSlider with mouse and keys and checks its signals, its value and its painted pixels.
// The thumb is found by scanning a picture for its border colour, and the rows found give both the
// points to press and the places to expect it afterwards. The border colour changes with the
// state, so a search has to name the colour of the moment: normal at rest, pressed while the
// button is held. Tests that send input use a slider shown on screen; those that only read
// properties or paint grab a hidden one.
const QColor kNormalBorder(0x406F9D);
const QColor kHoveredBorder(0xDBCE99);
const QColor kPressedBorder(0x7B6645);

// The thumb's left border column: the thumb is 20 px wide, centred on the 56 px slider.
constexpr int kThumbLeftEdge = (56 - 20) / 2;

// valueChanged carries one int, so the first argument of each recorded signal is the value. The
// order of emission is kept.
QList<int> emitted(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& arguments : spy) values << arguments.at(0).toInt();
    return values;
}

// Both ends are inclusive, so the height is last - first + 1.
struct Rows {
    int first;
    int last;
};

// Rows of the painted picture where the thumb's left border shows the given colour.
std::optional<Rows> rowsOfColour(const QImage& picture, const QColor& colour) {
    // Stays empty when no row matches, which callers can test for. The first match sets both ends
    // and later ones push the last row down, so the result spans the outermost matches even if a
    // row between them differs.
    std::optional<Rows> rows;
    for (int y = 0; y < 264; ++y) {
        // The comparison is exact, so a blended border pixel does not count. The half selects the
        // middle of column 18.
        if (colourAt(picture, QPointF(kThumbLeftEdge + 0.5, y + 0.5)) != colour) continue;
        if (!rows) rows = Rows{y, y};
        rows->last = y;
    }
    return rows;
}

// Fixes the size at 56 x 264, on which the coordinates in the tests and the row scan depend, and
// waits until the slider is exposed before input is sent to it.
class ShownSlider {
public:
    ShownSlider() {
        slider.resize(56, 264);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
    }
    LevelSlider slider;
};

}  // namespace

class LevelSliderTest : public QObject {
    Q_OBJECT

private slots:
    void isAVerticalByteSliderStartingAtZero() {
        LevelSlider slider;
        QCOMPARE(slider.orientation(), Qt::Vertical);
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), 255);
        QCOMPARE(slider.value(), 0);
        QCOMPARE(slider.sizeHint(), QSize(56, 264));
    }

    void keysMoveTheValueOnceEach_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("up") << 0 << Qt::Key_Up << QList<int>{1};
        QTest::newRow("down") << 5 << Qt::Key_Down << QList<int>{4};
        QTest::newRow("page up") << 0 << Qt::Key_PageUp << QList<int>{16};
        // 250 + 16 = 266 is cut to 255, and the signal carries the value after the cut.
        QTest::newRow("page up near the top") << 250 << Qt::Key_PageUp << QList<int>{255};
        QTest::newRow("home") << 100 << Qt::Key_Home << QList<int>{0};
        QTest::newRow("end") << 0 << Qt::Key_End << QList<int>{255};
        // An empty list means no signal at all: a key that cannot move the value must stay silent.
        QTest::newRow("up at the top") << 255 << Qt::Key_Up << QList<int>{};
        QTest::newRow("down at the bottom") << 0 << Qt::Key_Down << QList<int>{};
    }

    void keysMoveTheValueOnceEach() {
        QFETCH(int, start);
        QFETCH(Qt::Key, key);
        QFETCH(QList<int>, expected);
        ShownSlider shown;
        // Set before the spy is attached, so the starting value is not among the recorded signals.
        shown.slider.setValue(start);
        QSignalSpy spy(&shown.slider, &QSlider::valueChanged);
        QTest::keyClick(&shown.slider, key);
        QCOMPARE(emitted(spy), expected);
        QCOMPARE(shown.slider.value(), expected.isEmpty() ? start : expected.last());
    }

    void draggingTheThumbSignalsEachNewValueOnce() {
        ShownSlider shown;
        LevelSlider& slider = shown.slider;
        QSignalSpy spy(&slider, &QSlider::valueChanged);

        // Six rows below the first is the middle of the 12-row thumb. It has to be located before
        // the press, while the border still has its resting colour.
        const int grip = rowsOfColour(grabbed(slider), kNormalBorder)->first + 6;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(28, grip));
        QCOMPARE(spy.count(), 0);  // taking hold of the thumb does not move it
        // The thumb has less than 255 px of travel for 255 steps, so a pixel is worth slightly
        // more than one value and each upward move should bring a new one. Of the 40 moves, two
        // may go without a signal.
        for (int y = grip - 1; y >= grip - 40; --y) {
            QTest::mouseMove(&slider, QPoint(28, y));
            QTest::mouseMove(&slider, QPoint(30, y));  // sideways: same value
        }
        const QList<int> upwards = emitted(spy);
        QVERIFY(upwards.size() >= 38);
        // Strictly rising values also prove that the sideways moves added no repeats. The first is
        // compared with 0, the value before the drag.
        for (int i = 0; i < upwards.size(); ++i)
            QVERIFY2(upwards[i] > (i == 0 ? 0 : upwards[i - 1]), "each signal is a new value");
        QCOMPARE(slider.value(), upwards.last());

        // The pointer leaves the widget in mid-drag; the value stops at the end of the range, and
        // the jump gives one signal however far it goes.
        QTest::mouseMove(&slider, QPoint(28, -50));  // far above the top
        QCOMPARE(slider.value(), 255);
        QTest::mouseMove(&slider, QPoint(28, 400));  // far below the bottom
        QCOMPARE(slider.value(), 0);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(28, 400));
        // The two extra signals are the jumps to 255 and to 0. The release, at the same point as
        // the last move, adds none.
        QCOMPARE(spy.count(), upwards.size() + 2);
    }

    // Wherever the track is pressed the thumb comes to sit under the pointer, so the value
    // and the picture agree.
    void pressingTheTrackBringsTheThumbUnderThePointer_data() {
        QTest::addColumn<int>("y");
        QTest::newRow("near the top") << 20;
        QTest::newRow("middle") << 132;
        QTest::newRow("near the bottom") << 240;
    }

    // The slider starts at 0 with its thumb at the bottom, and the picture is taken while the
    // button is held, since the search is for the pressed colour.
    void pressingTheTrackBringsTheThumbUnderThePointer() {
        QFETCH(int, y);
        ShownSlider shown;
        QTest::mousePress(&shown.slider, Qt::LeftButton, {}, QPoint(28, y));
        const std::optional<Rows> thumb = rowsOfColour(grabbed(shown.slider), kPressedBorder);
        QTest::mouseRelease(&shown.slider, Qt::LeftButton, {}, QPoint(28, y));
        QVERIFY(thumb);
        QCOMPARE(thumb->last - thumb->first + 1, 12);
        // The thumb's middle may be one pixel off. With rows 14 to 25 the middle is (14 + 25 + 1)
        // / 2 = 20, an exact hit for a press at 20.
        QVERIFY2(std::abs((thumb->first + thumb->last + 1) / 2 - y) <= 1,
                 qPrintable(QStringLiteral("thumb %1..%2").arg(thumb->first).arg(thumb->last)));
        // Values grow upwards.
        QVERIFY(y > 132 ? shown.slider.value() < 128 : y < 132 ? shown.slider.value() > 128 : true);
    }

    // The thumb is taken hold of on every row it is painted on, its first and last included;
    // a press just outside it is a press on the track, and the value jumps.
    void pressingTheThumbTakesHoldOnEveryPaintedRow_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("takesHold");
        QTest::newRow("row above the thumb") << "above" << false;
        QTest::newRow("top row") << "top" << true;
        QTest::newRow("middle row") << "middle" << true;
        QTest::newRow("bottom row") << "bottom" << true;
        QTest::newRow("row below the thumb") << "below" << false;
    }

    void pressingTheThumbTakesHoldOnEveryPaintedRow() {
        QFETCH(QString, row);
        QFETCH(bool, takesHold);
        ShownSlider shown;
        LevelSlider& slider = shown.slider;
        // Mid-range, so there is track on both sides of the thumb and the value can jump either
        // way.
        slider.setValue(128);
        const std::optional<Rows> thumb = rowsOfColour(grabbed(slider), kNormalBorder);
        QVERIFY(thumb);
        const int y = row == "above"    ? thumb->first - 1
                      : row == "top"    ? thumb->first
                      : row == "middle" ? (thumb->first + thumb->last) / 2
                      : row == "bottom" ? thumb->last
                                        : thumb->last + 1;
        QSignalSpy spy(&slider, &QSlider::valueChanged);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(28, y));
        // Measured again while held: both branches need the thumb to show its pressed colour,
        // wherever it now is.
        const std::optional<Rows> pressed = rowsOfColour(grabbed(slider), kPressedBorder);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(28, y));
        QVERIFY(pressed);
        // Taking hold must not shift the thumb by even one row, which would show as a jump under
        // the pointer. A press on the track gives exactly one signal for press and release
        // together, upwards from above the thumb and downwards from below it.
        if (takesHold) {
            QCOMPARE(emitted(spy), QList<int>{});
            QCOMPARE(pressed->first, thumb->first);
            QCOMPARE(pressed->last, thumb->last);
        } else {
            QCOMPARE(spy.count(), 1);
            QVERIFY2(row == "above" ? slider.value() > 128 : slider.value() < 128,
                     qPrintable(QString::number(slider.value())));
        }
    }

    // Each input would visibly change an enabled slider: End goes to 255, and a press at row 20
    // goes to the upper half of the range. An unchanged 100 therefore means that the input was
    // ignored.
    void disabledSliderIgnoresMouseAndKeys() {
        ShownSlider shown;
        LevelSlider& slider = shown.slider;
        slider.setValue(100);
        slider.setEnabled(false);
        QSignalSpy spy(&slider, &QSlider::valueChanged);
        QTest::keyClick(&slider, Qt::Key_Up);
        QTest::keyClick(&slider, Qt::Key_End);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(28, 20));
        QTest::mouseMove(&slider, QPoint(28, 10));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(28, 10));
        QCOMPARE(slider.value(), 100);
        QCOMPARE(spy.count(), 0);
    }

    void thumbSitsAtTheBottomForZeroAndTheTopForFull_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        // The thumb's border is 12 rows high but is given a band of 20 at each end, so its exact
        // distance from the edge is left open by up to 8 rows.
        QTest::newRow("0 at the bottom") << 0 << 264 - 20 << 263;
        QTest::newRow("255 at the top") << 255 << 0 << 19;
    }

    void thumbSitsAtTheBottomForZeroAndTheTopForFull() {
        QFETCH(int, value);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        LevelSlider slider;
        slider.resize(56, 264);
        slider.setValue(value);
        const std::optional<Rows> thumb = rowsOfColour(grabbed(slider), kNormalBorder);
        QVERIFY(thumb);
        QCOMPARE(thumb->last - thumb->first + 1, 12);
        QVERIFY(thumb->first >= firstRow && thumb->last <= lastRow);
    }

    void thumbColoursFollowTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("upperFace");  // halfway down the upper half
        QTest::addColumn<QColor>("lowerFace");  // halfway down the lower half

        // The expected face is the mean of a half's two end colours; the upper half at rest is
        // (200 + 201) / 2 = 200, (219 + 221) / 2 = 220 and (238 + 246) / 2 = 242.
        QTest::newRow("at rest") << "rest" << kNormalBorder
                                 << midway(QColor(0xC8DBEE), QColor(0xC9DDF6))
                                 << midway(QColor(0xC0D4ED), QColor(0xD0E1F7));
        QTest::newRow("under the pointer")
            << "hover" << kHoveredBorder << midway(QColor(0xFFFDEB), QColor(0xFFECAC))
            << midway(QColor(0xFFDA59), QColor(0xFFE9A4));
        QTest::newRow("pressed") << "pressed" << kPressedBorder
                                 << midway(QColor(0xF1AF76), QColor(0xF39041))
                                 << midway(QColor(0xF1720E), QColor(0xFD9F4C));
        QTest::newRow("disabled") << "disabled" << QColor(Qt::black) << QColor(Qt::black)
                                  << QColor(Qt::black);
    }

    void thumbColoursFollowTheState() {
        QFETCH(QString, state);
        QFETCH(QColor, border);
        QFETCH(QColor, upperFace);
        QFETCH(QColor, lowerFace);
        ShownSlider shown;
        LevelSlider& slider = shown.slider;
        slider.setValue(128);
        // The resting position is found once, before the state changes. A search afterwards would
        // miss, as the other states paint the border in other colours.
        const Rows rest = *rowsOfColour(grabbed(slider), kNormalBorder);
        const QPoint onThumb(28, rest.first + 6);
        if (state == "hover") QTest::mouseMove(&slider, onThumb);
        if (state == "pressed") QTest::mousePress(&slider, Qt::LeftButton, {}, onThumb);
        if (state == "disabled") slider.setEnabled(false);

        const QImage picture = grabbed(slider);
        // Released only after the picture is taken, so that the picture shows the pressed thumb.
        if (state == "pressed") QTest::mouseRelease(&slider, Qt::LeftButton, {}, onThumb);
        // An unchanged value means the thumb has not moved, so rows counted from its resting
        // position still fall on it.
        QCOMPARE(slider.value(), 128);
        QCOMPARE(colourAt(picture, QPointF(kThumbLeftEdge + 0.5, rest.first + 5.5)), border);
        // With one border row at top and bottom, the 12 rows leave ten for the face: 1 to 5 and 6
        // to 10. Rows 3 and 8 are the middles of those halves, and x 24 lies well inside the
        // thumb.
        const QColor upper = colourAt(picture, QPointF(24.5, rest.first + 3.5));
        const QColor lower = colourAt(picture, QPointF(24.5, rest.first + 8.5));
        QVERIFY2(near(upper, upperFace, 6), qPrintable(upper.name()));
        QVERIFY2(near(lower, lowerFace, 6), qPrintable(lower.name()));
    }

    // Ticks on both sides of the track at the ends of the range: a dark line with a light one
    // under it while enabled, flat black when disabled; the track goes black too.
    void ticksAndTrackTurnBlackWhenDisabled() {
        LevelSlider slider;
        slider.resize(56, 264);
        slider.setValue(128);
        // The two pictures differ only in the enabled state, with the same size and value, so one
        // set of spots can be read from both.
        const QImage enabled = grabbed(slider);
        slider.setEnabled(false);
        const QImage disabled = grabbed(slider);

        const int topTick = 4 + 6;  // centre of the thumb at 255
        // The two columns mirror each other about the centre line at 28, each 14.5 px away, one on
        // either side of the track.
        for (const double x : {13.5, 42.5}) {
            const QColor dark = colourAt(enabled, QPointF(x, topTick + 0.5));
            const QColor light = colourAt(enabled, QPointF(x, topTick + 1.5));
            QVERIFY2(dark.lightness() < 160, qPrintable(dark.name()));
            QCOMPARE(light, QColor(Qt::white));
            QCOMPARE(colourAt(disabled, QPointF(x, topTick + 0.5)), QColor(Qt::black));
        }
        // At 128 the thumb is near the middle of the 264 rows, so row 60 shows bare track.
        const QPointF trackMiddle(28.5, 60.5);
        QVERIFY(colourAt(enabled, trackMiddle) != QColor(Qt::black));
        QCOMPARE(colourAt(disabled, trackMiddle), QColor(Qt::black));
        QCOMPARE(colourAt(enabled, QPointF(25.5, 60.5)), QColor(0x7496C2));  // track border
    }
};

QTEST_MAIN(LevelSliderTest)
#include "level_slider_test.moc"
