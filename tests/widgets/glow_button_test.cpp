// SPDX-License-Identifier: MIT
#include "ui/widgets/glow_button.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include "tests/widgets/grab_sampling.h"

// Sends GlowButton synthetic mouse and key input, then checks the clicked signal or the pixels it
// paints. Hover changes the face, so init(), which Qt Test runs before each test function and each
// data row, first parks the real pointer far away. The painting tests take one picture before a
// change of state and one after it, and compare sampled spots through the helpers in
// grab_sampling.h.
class GlowButtonTest : public QObject {
    Q_OBJECT

private slots:
    // Keeps the pointer off the buttons until a test moves it there.
    void init() { QCursor::setPos(QPoint(5000, 5000)); }

    void clicksOnlyWhileEnabled_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        QTest::newRow("enabled") << true << 1;
        QTest::newRow("disabled") << false << 0;
    }

    // The spy is attached once the button is on screen and enabled or disabled, so it counts just
    // the one click, which lands on the button's centre.
    void clicksOnlyWhileEnabled() {
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        GlowButton button;
        button.setText("Send Messages");
        button.resize(100, 33);
        button.setEnabled(enabled);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy spy(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), clicks);
    }

    // keyClick() sends press and release; together they must give a single click.
    void spaceClicksWhenFocused() {
        GlowButton button;
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setFocus();
        QSignalSpy spy(&button, &QPushButton::clicked);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(spy.count(), 1);
    }

    void faceFollowsTheState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("upperFace");  // halfway down the upper half
        QTest::addColumn<QColor>("lowerFace");  // halfway down the lower half

        // Halfway along a linear blend the colour is the mean of its two ends. The upper half here
        // gives (225 + 178) / 2 = 201, (240 + 210) / 2 = 225 and (245 + 249) / 2 = 247.
        QTest::newRow("under the pointer") << "hover" << midway(QColor(0xE1F0F5), QColor(0xB2D2F9))
                                           << midway(QColor(0xADC8F5), QColor(0xF4F8FF));
        QTest::newRow("pressed") << "pressed" << midway(QColor(0xCAD8F5), QColor(0xA0BDF9))
                                 << midway(QColor(0x9CB4F5), QColor(0xDCDFFF));
        // The upper half is one flat colour when disabled, so there is nothing to average.
        QTest::newRow("disabled") << "disabled" << QColor(0xF2F2F2)
                                  << midway(QColor(0xB6B6B6), QColor(0xF2F2F2));
    }

    void faceFollowsTheState() {
        QFETCH(QString, state);
        QFETCH(QColor, upperFace);
        QFETCH(QColor, lowerFace);
        GlowButton button;
        button.setText("Go");
        button.resize(100, 33);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Taken before the state changes, for the last check: at least one half must differ from
        // the resting face, or a button that ignored its state could pass.
        const QImage atRest = grabbed(button);

        if (state == "hover") QTest::mouseMove(&button, QPoint(50, 16));
        // The button stays held down while the picture is taken and is released only afterwards,
        // because the pressed face is gone after the release.
        if (state == "pressed") QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 16));
        if (state == "disabled") button.setEnabled(false);
        const QImage picture = grabbed(button);
        if (state == "pressed") QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 16));

        // The face is 33 px tall; rows 8 and 24 lie halfway down each half.
        const QPointF upperSpot(10.5, 8.5);
        // The half aims at the middle of a pixel: 24.5 falls in row 24 at ratio 1 and in row 49 at
        // ratio 2. At x 10 the spot lies left of the centred caption.
        const QPointF lowerSpot(10.5, 24.5);
        const QColor upper = colourAt(picture, upperSpot);
        const QColor lower = colourAt(picture, lowerSpot);
        QVERIFY2(near(upper, upperFace, 4), qPrintable(upper.name()));
        QVERIFY2(near(lower, lowerFace, 4), qPrintable(lower.name()));
        QVERIFY(!near(colourAt(atRest, upperSpot), upperFace, 4) ||
                !near(colourAt(atRest, lowerSpot), lowerFace, 4));
    }

    // A row of wide letters makes it near certain that some sample falls fully inside a stroke,
    // where the text colour is unblended.
    void disabledTextIsGrey() {
        GlowButton button;
        button.setText("MMMMMMMM");
        button.resize(100, 33);
        auto darkestTextPixel = [&button] {
            const QImage picture = grabbed(button);
            int darkest = 255;
            // 60 columns by 13 rows, inside the border, so the darkest sample comes from the text
            // and not from the outline.
            for (double x = 20.5; x < 80; x += 1.0)
                for (double y = 10.5; y < 23; y += 1.0)
                    darkest = std::min(darkest, colourAt(picture, {x, y}).lightness());
            return darkest;
        };
        QVERIFY(darkestTextPixel() < 60);
        button.setEnabled(false);
        const int disabled = darkestTextPixel();
        // Above 100 the text is no longer dark; below 180 it is still visible, since the darkest
        // face colour expected when disabled is 0xB6, or 182.
        QVERIFY2(disabled > 100 && disabled < 180, qPrintable(QString::number(disabled)));
    }

    // The first button is there to hold the focus while the other is pictured without it. Tab then
    // moves the focus as a keyboard user would, which matters for styles that mark keyboard focus
    // only.
    void showsKeyboardFocus() {
        QWidget window;
        GlowButton first(&window);
        GlowButton button(&window);
        button.setText("Go");
        button.setGeometry(0, 40, 100, 33);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first.setFocus();
        const QImage unfocused = grabbed(button);
        QTest::keyClick(&first, Qt::Key_Tab);
        QVERIFY(button.hasFocus());
        const QImage focused = grabbed(button);
        int changed = 0;
        // Samples 18 spots along row 3, near the top edge and left of the caption. Asking for more
        // than 5 changes lets a dotted line pass.
        for (double x = 2.5; x < 20; x += 1.0)
            if (colourAt(focused, {x, 3.5}) != colourAt(unfocused, {x, 3.5})) ++changed;
        QVERIFY(changed > 5);
    }
};

QTEST_MAIN(GlowButtonTest)
#include "glow_button_test.moc"
