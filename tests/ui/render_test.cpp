// SPDX-License-Identifier: MIT
// Renders the window in its main states to PNG files (kept as test artefacts) and checks the
// pictures: size at the screen's pixel ratio and the colours that carry meaning.
#include <QDir>
#include <QRadioButton>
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
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
