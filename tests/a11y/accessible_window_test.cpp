// SPDX-License-Identifier: MIT
// The window as assistive technology sees it through Qt's accessibility interfaces: roles,
// names, values, which label speaks for which control, and values set through the interface.
#include <QAccessible>
#include <QAccessibleValueInterface>

#include "tests/ui/window_fixture.h"

namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface == nullptr) {
        qFatal("no accessible interface for %s", qPrintable(widget->objectName()));
    }
    return iface;
}

/// Every interface below @p iface, depth first.
void CollectDescendants(QAccessibleInterface* iface, QList<QAccessibleInterface*>& into) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        into << child;
        CollectDescendants(child, into);
    }
}

}  // namespace

class AccessibleWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ClaimedWindowFixture> fixture;

    ClaimedWindowFixture& F() { return *fixture; }

private slots:
    void init() {
        fixture = std::make_unique<ClaimedWindowFixture>();
        QCOMPARE(F().Writes(), std::size_t{1});
    }
    void cleanup() { fixture.reset(); }

    void controls_data() {
        QTest::addColumn<QString>("name");  // the object's name in the form
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("value");        // null: the control has no value
        QTest::addColumn<QString>("description");  // null: none needed
        const auto row = [](const char* object, QAccessible::Role role, const char* name,
                            const char* value = nullptr, const char* description = nullptr) {
            QTest::newRow(object) << QString::fromLatin1(object) << int(role)
                                  << QString::fromLatin1(name) << QString::fromLatin1(value)
                                  << QString::fromLatin1(description);
        };
        row("trbRed", QAccessible::Slider, "Red level", "0");
        row("trbGreen", QAccessible::Slider, "Green level", "0");
        row("trbBlue", QAccessible::Slider, "Blue level", "0");
        row("trbIntensity", QAccessible::Slider, "Intensity level", "0");
        row("whlSpeed", QAccessible::Dial, "Sequence speed", "0");
        row("btnSend", QAccessible::Button, "Send Messages", nullptr,
            "Writes the current settings to the board");
        row("rdgSequence", QAccessible::Grouping, "Control", nullptr,
            "Manual control, or one of the board's two built-in sequences");
        row("rdgSequenceItem0", QAccessible::RadioButton, "Manual");
        row("rdgSequenceItem1", QAccessible::RadioButton, "Sequence #1");
        row("rdgSequenceItem2", QAccessible::RadioButton, "Sequence #2");
        row("chbAuto", QAccessible::CheckBox, "Send update when a control is changed");
        row("CheckBox0", QAccessible::CheckBox, "LED0");
        row("LED31", QAccessible::CheckBox, "LED31");
        row("lblHIDstatus", QAccessible::StaticText, " RGB Demo Board Detected", nullptr,
            "Board status");
        row("lblButtonStatus", QAccessible::StaticText, "Button Not Pressed", nullptr,
            "Switch SW5");
        row("lblR", QAccessible::StaticText, "0x00");
        row("lblSpeed", QAccessible::StaticText, "0 %");
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, accessibleName);
        QFETCH(QString, value);
        QFETCH(QString, description);
        QAccessibleInterface* iface = Accessible(F().Find(name.toLatin1().constData()));
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), accessibleName);
        if (!value.isNull()) {
            QCOMPARE(iface->text(QAccessible::Value), value);
            QVERIFY(iface->valueInterface() != nullptr);
        }
        if (!description.isNull()) {
            QCOMPARE(iface->text(QAccessible::Description), description);
        }
    }

    // Whatever is added to the window later must not come without a name.
    void everyControlHasAName() {
        QAccessibleInterface* window = Accessible(F().window.get());
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("RGB LED Control"));
        QList<QAccessibleInterface*> all;
        CollectDescendants(window, all);
        QVERIFY(all.size() > TfrmMain::kLedCount + 20);
        for (QAccessibleInterface* iface : all) {
            const QObject* object = iface->object();
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(object ? object->objectName() : QStringLiteral("?")));
        }
    }

    // A reader says "Red level, 0x80": the value label is the slider's label and follows it.
    void valueLabelsLabelTheirControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("red") << "trbRed"
                             << "lblR" << 0x80 << "0x80";
        QTest::newRow("green") << "trbGreen"
                               << "lblG" << 10 << "0x0A";
        QTest::newRow("blue") << "trbBlue"
                              << "lblB" << 255 << "0xFF";
        QTest::newRow("intensity") << "trbIntensity"
                                   << "lblI" << 1 << "0x01";
        QTest::newRow("speed") << "whlSpeed"
                               << "lblSpeed" << 32 << "50 %";
    }
    void valueLabelsLabelTheirControls() {
        QFETCH(QString, control);
        QFETCH(QString, label);
        QFETCH(int, value);
        QFETCH(QString, text);
        auto* slider = F().Find<QAbstractSlider>(control.toLatin1().constData());
        QAccessibleInterface* controlIface = Accessible(slider);
        QAccessibleInterface* labelIface = Accessible(F().Find(label.toLatin1().constData()));
        slider->setValue(value);
        QCOMPARE(labelIface->text(QAccessible::Name), text);
        QCOMPARE(controlIface->text(QAccessible::Value), QString::number(value));

        // Each pair names the other end and what it is to this one (on AT-SPI: labelled-by).
        QList<QAccessibleInterface*> labelledBy;
        for (const auto& [other, relation] : controlIface->relations(QAccessible::Label)) {
            labelledBy << other;
        }
        QVERIFY(labelledBy.contains(labelIface));
        QList<QAccessibleInterface*> labels;
        for (const auto& [other, relation] : labelIface->relations(QAccessible::Labelled)) {
            labels << other;
        }
        QCOMPARE(labels, QList<QAccessibleInterface*>{controlIface});
    }

    // A screen reader that sets a value moves the control just as the mouse would: the label
    // follows and, with auto-send on, one report is written per new value.
    void valueSetThroughTheInterfaceIsSent_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("knob") << "whlSpeed" << 33.0 << "lblSpeed"
                              << "52 %" << QByteArray("00 85 ff ff ff ff 00 00 00 00");
        QTest::newRow("red slider") << "trbRed" << 200.0 << "lblR"
                                    << "0xC8" << QByteArray("00 01 ff ff ff ff c8 00 00 00");
        QTest::newRow("knob beyond its end")
            << "whlSpeed" << 99.0 << "lblSpeed"
            << "100 %" << QByteArray("00 fd ff ff ff ff 00 00 00 00");
    }
    void valueSetThroughTheInterfaceIsSent() {
        QFETCH(QString, control);
        QFETCH(double, value);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QByteArray, report);
        QTest::mouseClick(F().Find("rdgSequenceItem1"), Qt::LeftButton);
        auto* slider = F().Find<QAbstractSlider>(control.toLatin1().constData());
        QAccessibleValueInterface* values = Accessible(slider)->valueInterface();
        QVERIFY(values != nullptr);
        QCOMPARE(values->minimumValue().toInt(), slider->minimum());
        QCOMPARE(values->maximumValue().toInt(), slider->maximum());

        values->setCurrentValue(value);
        QCOMPARE(values->currentValue().toInt(), std::min(int(value), slider->maximum()));
        QCOMPARE(slider->value(), values->currentValue().toInt());
        QCOMPARE(F().Text(label.toLatin1().constData()), text);
        QCOMPARE(F().LastWrite(), report);
        QCOMPARE(F().Writes(), std::size_t{2});
        values->setCurrentValue(value);  // the same value again: nothing new to send
        QCOMPARE(F().Writes(), std::size_t{2});
    }

    // The status labels' names are their texts, so each new text is a change of name.
    void statusLabelsAreNamedByTheirText() {
        QAccessibleInterface* status = Accessible(F().Find("lblHIDstatus"));
        QAccessibleInterface* button = Accessible(F().Find("lblButtonStatus"));
        F().backend.PushInput(F().board, {0, 0});
        QTRY_COMPARE(button->text(QAccessible::Name), QStringLiteral("SW5 Pressed"));
        F().backend.Unplug(F().board);
        F().DevicesChanged();
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral(" RGB Demo Board not Detected"));
        QVERIFY(F().Find("lblHIDstatus")->accessibleName().isEmpty());
        QVERIFY(F().Find("lblButtonStatus")->accessibleName().isEmpty());
    }
};

QTEST_MAIN(AccessibleWindowTest)
#include "accessible_window_test.moc"
