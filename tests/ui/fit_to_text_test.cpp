// SPDX-License-Identifier: MIT
// A label fitted to its text keeps fitting it after its font or its style has changed, though
// the widths it remembers per text were worked out before the change.
#include "ui/fit_to_text.h"

#include <QLabel>
#include <QTest>
#include <functional>

using LabelChange = std::function<void(QLabel&)>;
Q_DECLARE_METATYPE(LabelChange)

class FitToTextTest : public QObject {
    Q_OBJECT
private slots:
    void widthFollowsTextAfterAChange_data() {
        QTest::addColumn<QString>("startSheet");
        QTest::addColumn<LabelChange>("change");
        const QString padded = QStringLiteral("QLabel { padding: 0 12px; }");
        QTest::newRow("larger font") << QString() << LabelChange([](QLabel& label) {
            QFont font = label.font();
            font.setPixelSize(2 * font.pixelSize());
            label.setFont(font);
        });
        // Padding alone: the font stays, only the style says the text needs more room.
        QTest::newRow("style sheet with padding")
            << QString() << LabelChange([padded](QLabel& label) { label.setStyleSheet(padded); });
        QTest::newRow("style sheet taken away")
            << padded << LabelChange([](QLabel& label) { label.setStyleSheet(QString()); });
    }

    void widthFollowsTextAfterAChange() {
        QFETCH(QString, startSheet);
        QFETCH(LabelChange, change);
        QWidget window;
        auto* label = new QLabel(QStringLiteral("0x00"), &window);
        QFont font = label->font();
        font.setPixelSize(13);
        label->setFont(font);
        label->setStyleSheet(startSheet);
        label->setGeometry(344, 308, 28, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Both texts are remembered before the change.
        FitWidthToText(*label);
        label->setText(QStringLiteral("0xFF"));
        FitWidthToText(*label);
        label->setText(QStringLiteral("0x00"));
        FitWidthToText(*label);
        const int before = label->width();

        change(*label);
        for (const QString& text : {QStringLiteral("0x00"), QStringLiteral("0xFF")}) {
            label->setText(text);
            FitWidthToText(*label);
            QCOMPARE(label->width(), label->sizeHint().width());
            QCOMPARE(label->geometry().topLeft(), QPoint(344, 308));
            QCOMPARE(label->height(), 20);
        }
        label->setText(QStringLiteral("0x00"));
        FitWidthToText(*label);
        QVERIFY2(label->width() != before, "the change does not alter the width: it shows nothing");
    }
};

QTEST_MAIN(FitToTextTest)
#include "fit_to_text_test.moc"
