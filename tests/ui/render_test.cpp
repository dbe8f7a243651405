// SPDX-License-Identifier: MIT
// Renders the window in its main states to PNG files (kept as test artefacts) and checks the
// pictures: size at the screen's pixel ratio and the colours that carry meaning. Checks too that
// no caption is cut: every text fits the room its widget draws it in, in every state and value.
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <cerrno>

#include "window_fixture.h"

class RenderTest : public QObject {
    Q_OBJECT

    static QString ArtefactPath(const QString& state) {
        const QString dir = QString::fromLocal8Bit(qgetenv("RGB_ARTEFACTS_DIR"));
        QDir().mkpath(dir);
        const int ratio = qRound(qApp->devicePixelRatio());
        return QDir(dir).filePath(QStringLiteral("window-%1@%2x.png").arg(state).arg(ratio));
    }

    static QColor At(const QImage& image, QPoint logical) {
        return image.pixelColor(logical * image.devicePixelRatio());
    }

    /// Width of the rectangle @p widget draws its text in, or -1 for a widget without text.
    static int TextRoom(QWidget* widget, QString* text) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            *text = label->text();
            QRect room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
            // QLabel's documented indent: a framed label without one is indented by half an "x".
            int indent = label->indent();
            if (indent < 0) {
                indent = label->frameWidth() > 0
                             ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                             : 0;
            }
            if (label->alignment() & (Qt::AlignLeft | Qt::AlignRight)) {
                room.setWidth(room.width() - indent);
            }
            return room.width();
        }
        const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
        const bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
        if (check || radio) {
            auto* button = static_cast<QAbstractButton*>(widget);
            *text = button->text();
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            return button->style()
                ->subElementRect(
                    check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
                    button)
                .width();
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            *text = button->text();
            return button->contentsRect().width();  // our buttons draw their text over it all
        }
        return -1;
    }

    /// @p caption as drawn: an "&" marks the accelerator's letter ("&&" is one "&").
    static QString Drawn(const QString& caption) {
        QString drawn;
        for (qsizetype k = 0; k < caption.size(); ++k) {
            if (caption[k] == QLatin1Char('&') && k + 1 < caption.size()) {
                ++k;
            }
            drawn += caption[k];
        }
        return drawn;
    }

    /// Every shown label, check box, radio item and button whose text is wider than its room.
    static QStringList CutTexts(QWidget* window, const QString& when) {
        QStringList cut;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            QString text;
            const int room = TextRoom(widget, &text);
            text = Drawn(text);
            if (room < 0 || !widget->isVisible() || text.isEmpty()) {
                continue;
            }
            const QFontMetricsF metrics(widget->font());
            const qreal needed =
                std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right());
            if (needed > room) {
                cut << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5")
                           .arg(when, widget->objectName(), text)
                           .arg(needed, 0, 'f', 1)
                           .arg(room);
            }
        }
        return cut;
    }

private slots:
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("RGB_ARTEFACTS_DIR")); }

    void states_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("sequence");
        QTest::addColumn<QColor>("statusColour");
        QTest::addColumn<int>("openError");
        QTest::newRow("attached") << "attached" << true << false << QColor(0x00, 0x80, 0x00) << 0;
        QTest::newRow("detached") << "detached" << false << false << QColor(0xFF, 0x00, 0x00) << 0;
        QTest::newRow("sequence") << "sequence" << true << true << QColor(0x00, 0x80, 0x00) << 0;
        QTest::newRow("no-permission")
            << "no-permission" << true << false << QColor(0xC8, 0x78, 0x00) << EACCES;
    }
    void states() {
        QFETCH(QString, state);
        QFETCH(bool, board);
        QFETCH(bool, sequence);
        QFETCH(QColor, statusColour);
        QFETCH(int, openError);
        WindowFixture f;
        std::string path;
        if (board) {
            path = f.PlugBoard({.open_error = openError});
        }
        f.Start();
        if (sequence) {
            QTest::mouseClick(f.Find("rdgSequenceItem1"), Qt::LeftButton);
            QTest::keyClick(f.Find("trbRed"), Qt::Key_PageUp);
            QTest::mouseClick(f.window->LedBox(5), Qt::LeftButton);
            f.backend.PushInput(path, {0, 0});
            QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
        }
        f.Settle();
        const QImage image = f.window->grab().toImage();
        QVERIFY2(image.save(ArtefactPath(state)), qPrintable(ArtefactPath(state)));
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(image.size(), QSize(627, 364) * ratio);
        QCOMPARE(image.devicePixelRatio(), ratio);
        QCOMPARE(At(image, {600, 355}), statusColour);
        QCOMPARE(At(image, {8 + 3, 187 + 3}),
                 sequence ? QColor(0xFF, 0x00, 0x00) : QColor(0xFF, 0xFB, 0xF0));
        // The knob shows only in a sequence mode: its face differs from the window there.
        const QColor window_colour = f.window->palette().color(QPalette::Window);
        QCOMPARE(At(image, {132 + 42, 224 + 42}) != window_colour, sequence);
    }

    // As designed, before the first status update: the status bar's caption in white on the
    // window's own background.
    void designState() {
        WindowFixture f;
        f.PlugBoard();
        f.Start(false);
        const QImage image = f.window->grab().toImage();
        QVERIFY2(image.save(ArtefactPath("design")), qPrintable(ArtefactPath("design")));
        QCOMPARE(f.Text("lblHIDstatus"), QStringLiteral("lblHIDstatus"));
        const QColor window_colour = f.window->palette().color(QPalette::Window);
        QCOMPARE(At(image, {600, 355}), window_colour);
        bool white_text = false;
        for (int x = 0; x < 100 && !white_text; ++x) {
            for (int y = 346; y < 364 && !white_text; ++y) {
                white_text = At(image, {x, y}) == QColor(0xFF, 0xFF, 0xFF);
            }
        }
        QVERIFY(white_text);
    }

    // Each state, with every value of the sliders and the knob and both auto-send captions.
    void noTextIsCut_data() {
        QTest::addColumn<int>("openError");  // -1: no board
        QTest::addColumn<bool>("settle");
        QTest::newRow("design") << -1 << false;
        QTest::newRow("detached") << -1 << true;
        QTest::newRow("no-permission") << EACCES << true;
        QTest::newRow("attached") << 0 << true;
    }
    void noTextIsCut() {
        QFETCH(int, openError);
        QFETCH(bool, settle);
        WindowFixture f;
        std::string path;
        if (openError >= 0) {
            path = f.PlugBoard({.open_error = openError});
        }
        f.Start(settle);
        QStringList cut = CutTexts(f.window.get(), QStringLiteral("as shown"));
        if (openError == 0) {
            QTest::mouseClick(f.Find("rdgSequenceItem1"), Qt::LeftButton);
            for (const char* name : {"trbRed", "trbGreen", "trbBlue", "trbIntensity"}) {
                auto* slider = f.Find<QSlider>(name);
                for (int value = slider->maximum(); value >= slider->minimum(); --value) {
                    slider->setValue(value);
                    cut << CutTexts(f.window.get(),
                                    QStringLiteral("%1 at %2").arg(name).arg(value));
                }
            }
            auto* knob = f.Find<QAbstractSlider>("whlSpeed");
            for (int value = knob->maximum(); value >= knob->minimum(); --value) {
                knob->setValue(value);
                cut << CutTexts(f.window.get(), QStringLiteral("knob at %1").arg(value));
            }
            for (const std::uint8_t state : {0, 1}) {
                f.backend.PushInput(path, {0, state});
                QTRY_COMPARE(f.Text("lblButtonStatus"), state == 0
                                                            ? QStringLiteral("SW5 Pressed")
                                                            : QStringLiteral("SW5 Not Pressed"));
                cut << CutTexts(f.window.get(), f.Text("lblButtonStatus"));
            }
        }
        auto* automatic = f.Find<QCheckBox>("chbAuto");
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(automatic, Qt::LeftButton);
            cut << CutTexts(f.window.get(), automatic->text());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
