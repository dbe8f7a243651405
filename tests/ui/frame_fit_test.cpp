// SPDX-License-Identifier: MIT
// Every control inside the frame that holds it, at the scale factor the test runs at: the
// window's own client area, and a group box's room inside its frame, below its title.
#include <QGroupBox>
#include <QStyleOptionGroupBox>

#include "window_fixture.h"

namespace {

/// The room @p group leaves its items: inside its frame and below its title.
QRect ItemRoom(QGroupBox* group) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = group->style();
    QRect room =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group);
    // The frame's line is drawn on the frame rectangle's edge: the room lies inside it.
    const QRect frame =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
    return room & frame.adjusted(1, 1, -1, -1);
}

}  // namespace

class FrameFitTest : public QObject {
    Q_OBJECT
private slots:
    void controlsStayInsideTheirFrames_data() {
        QTest::addColumn<bool>("sequence");
        QTest::newRow("manual") << false;
        QTest::newRow("sequence, knob shown") << true;
    }
    void controlsStayInsideTheirFrames() {
        QFETCH(bool, sequence);
        WindowFixture f;
        f.PlugBoard();
        f.Start();
        if (sequence) {
            QTest::mouseClick(f.Find("rdgSequenceItem1"), Qt::LeftButton);
        }
        f.Settle();
        QStringList outside;
        for (QWidget* widget : f.window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isWindow()) {
                continue;
            }
            QWidget* holder = widget->parentWidget();
            QRect room = holder->rect();
            if (auto* group = qobject_cast<QGroupBox*>(holder)) {
                room = ItemRoom(group);
            }
            if (!room.contains(widget->geometry())) {
                QDebug(&outside.emplace_back()) << widget->objectName() << widget->geometry()
                                                << "outside" << holder->objectName() << room;
            }
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(FrameFitTest)
#include "frame_fit_test.moc"
