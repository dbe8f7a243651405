// SPDX-License-Identifier: MIT
// The window as designed: places, captions, the generated LED grid and the focus order.
#include <QGroupBox>
#include <QRadioButton>

#include "window_fixture.h"

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void windowItself() {
        WindowFixture f;
        f.Start();
        QCOMPARE(f.window->windowTitle(), QStringLiteral("RGB LED Control"));
        QCOMPARE(f.window->size(), QSize(627, 364));
        QCOMPARE(f.window->pos(), QPoint(364, 372));
        QVERIFY(!f.window->windowIcon().isNull());
        QCOMPARE(f.window->windowIcon().actualSize(QSize(32, 32)), QSize(32, 32));
    }

    // The captions as designed, with "&" before the letter that Alt takes to the control.
    void declaredComponents_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        const auto row = [](const char* name, int x, int y, int w, int h, const char* caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QRect(x, y, w, h)
                                << QString::fromLatin1(caption);
        };
        row("CheckBox0", 16, 32, 65, 17, "LED0");
        row("trbRed", 330, 39, 56, 264, "");
        row("trbGreen", 404, 39, 56, 264, "");
        row("trbBlue", 478, 39, 56, 264, "");
        row("trbIntensity", 552, 39, 56, 264, "");
        row("lblRed", 322, 20, 72, 20, "&RED");
        row("StaticText1", 396, 20, 72, 20, "&GREEN");
        row("StaticText2", 470, 20, 72, 20, "&BLUE");
        row("StaticText3", 544, 20, 72, 20, "&INTENSITY");
        // The value labels' width follows their text: "0x00" with the sunken frame and QLabel's
        // indent takes 31 px in the substitute font (28 left no room for "0xDD").
        row("lblR", 344, 308, 31, 20, "0x00");
        row("lblG", 418, 308, 31, 20, "0x00");
        row("lblB", 492, 308, 31, 20, "0x00");
        row("lblI", 566, 308, 31, 20, "0x00");
        row("rdgSequence", 8, 232, 121, 73, "Control");
        row("btnSend", 222, 186, 100, 33, "&Send Messages");
        // Wide enough for its longer caption, "... \"Send Messages\" is pressed", in the
        // substitute font (249 cut it short).
        row("chbAuto", 8, 312, 260, 17, "Send &update when a control is changed");
        row("lblHIDstatus", 0, 346, 627, 18, "");
        row("lblButtonStatus", 8, 187, 121, 18, "Button Not Pressed");
        row("lblSpeed", 145, 187, 59, 18, "0 %");
        row("whlSpeed", 132, 224, 85, 85, "");
    }
    void declaredComponents() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        WindowFixture f;
        f.Start();
        QWidget* widget = f.Find(name.toLatin1().constData());
        QCOMPARE(widget->geometry(), geometry);
        if (caption.isEmpty()) {
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(button->text(), caption);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QCOMPARE(group->title(), caption);
        } else {
            QFAIL("no caption to compare");
        }
    }

    // Left-aligned value labels keep their left edge and take the width their text needs.
    void valueLabelsFollowTheirText_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::newRow("red") << "trbRed"
                             << "lblR";
        QTest::newRow("green") << "trbGreen"
                               << "lblG";
        QTest::newRow("blue") << "trbBlue"
                              << "lblB";
        QTest::newRow("intensity") << "trbIntensity"
                                   << "lblI";
    }
    void valueLabelsFollowTheirText() {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        WindowFixture f;
        f.PlugBoard();
        f.Start();
        auto* levels = f.Find<QSlider>(slider.toLatin1().constData());
        auto* value = f.Find<QLabel>(label.toLatin1().constData());
        const QRect design = value->geometry();
        QCOMPARE(design.width(), value->sizeHint().width());
        levels->setValue(0xCC);
        QCOMPARE(value->text(), QStringLiteral("0xCC"));
        QCOMPARE(value->geometry(), QRect(design.topLeft(), QSize(value->sizeHint().width(), 20)));
        QVERIFY(value->width() > design.width());
        levels->setValue(0);
        QCOMPARE(value->geometry(), design);

        // A larger font is measured afresh, not taken from the widths already known.
        value->setStyleSheet(value->styleSheet() + QStringLiteral(" font-size: 26px;"));
        levels->setValue(0xCC);
        QCOMPARE(value->width(), value->sizeHint().width());
        QVERIFY(value->width() > design.width() + 10);
    }

    void designStateBeforeTheFirstNotification() {
        WindowFixture f;
        f.PlugBoard();
        f.Start(false);
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral("lblHIDstatus"));
        QCOMPARE(f.Text("lblButtonStatus"), QStringLiteral("Button Not Pressed"));
        QVERIFY(!f.Find("CheckBox0")->isEnabled());
        QVERIFY(f.window->LedBox(1)->isEnabled());
        QVERIFY(!f.Find("trbRed")->isEnabled());
        QVERIFY(!f.Find("btnSend")->isEnabled());
        QVERIFY(f.Find("rdgSequence")->isEnabled());
        QVERIFY(f.Find("whlSpeed")->isHidden());
        QVERIFY(f.Find<QRadioButton>("rdgSequenceItem0")->isChecked());
        QVERIFY(f.Find<QCheckBox>("chbAuto")->isChecked());
        QCOMPARE(Hex(f.window->Report()), WindowFixture::kDefaultReport);
    }

    void ledGrid() {
        WindowFixture f;
        f.Start();
        const int columns_x[] = {16, 89, 162, 235};
        const int rows_y[] = {32, 51, 70, 89, 108, 127, 146, 165};
        for (int n = 0; n < TfrmMain::kLedCount; ++n) {
            QCheckBox* box = f.window->LedBox(n);
            QVERIFY(box != nullptr);
            QCOMPARE(box->parentWidget(), f.window.get());
            QCOMPARE(box->text(), QStringLiteral("LED%1").arg(n));
            QCOMPARE(box->property("tag").toInt(), n);
            QCOMPARE(box->geometry(), QRect(columns_x[n / 8], rows_y[n % 8], 65, 17));
            QVERIFY(box->isChecked());
            QVERIFY(box->isVisible());
        }
        QCOMPARE(f.window->LedBox(0), f.Find<QCheckBox>("CheckBox0"));
        QVERIFY(f.window->LedBox(7)->geometry().bottom() < f.Find("lblButtonStatus")->y());
    }

    // Tab walks the whole LED grid row by row, then the controls; the knob, shown in the
    // sequence modes, keeps out of the tab chain.
    void focusOrderWalksTheGridRowByRowThenTheControls_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("manual") << "rdgSequenceItem0";
        QTest::newRow("sequence, knob shown") << "rdgSequenceItem1";
    }
    void focusOrderWalksTheGridRowByRowThenTheControls() {
        QFETCH(QString, mode);
        WindowFixture f;
        f.PlugBoard();
        f.Start();
        QTest::mouseClick(f.Find(mode.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(f.Find("whlSpeed")->isVisible(), mode != "rdgSequenceItem0");
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QStringList expected;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 4; ++column) {
                expected << QStringLiteral("LED%1").arg(8 * column + row);
            }
        }
        expected << "trbRed" << "trbGreen" << "trbBlue" << "trbIntensity" << "rdgSequence"
                 << "btnSend" << "chbAuto" << "LED0";
        f.window->LedBox(0)->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (qsizetype k = 0; k < expected.size(); ++k) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr);
            QString name = focus->objectName();
            if (name.startsWith(QLatin1String("rdgSequenceItem"))) {
                name = QStringLiteral("rdgSequence");
            } else if (auto* box = qobject_cast<QCheckBox*>(focus); box && name != "chbAuto") {
                name = box->text();
            }
            visited << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
    }

    // The controls keep their designed places, so the window offers no other size.
    void windowDoesNotOfferResizing() {
        WindowFixture f;
        f.Start();
        QCOMPARE(f.window->minimumSize(), QSize(627, 364));
        QCOMPARE(f.window->maximumSize(), QSize(627, 364));
        f.window->resize(800, 500);
        f.Settle();
        QCOMPARE(f.window->size(), QSize(627, 364));
        QCOMPARE(f.Find("lblHIDstatus")->geometry(), QRect(0, 346, 627, 18));
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
