// SPDX-License-Identifier: MIT
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTest>

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // The resources live in the widget library; a program linking it must find them without
    // registering anything itself.
    void picturesAreBuiltIn_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");

        QTest::newRow("knob face") << ":/assets/knob_background.png" << QSize(85, 85);
        QTest::newRow("knob face, double density")
            << ":/assets/knob_background@2x.png" << QSize(170, 170);
        QTest::newRow("knob handle") << ":/assets/knob_handle.png" << QSize(9, 9);
        QTest::newRow("knob handle, double density")
            << ":/assets/knob_handle@2x.png" << QSize(18, 18);
        QTest::newRow("window icon") << ":/assets/icon/rgb-led-control-32.png" << QSize(32, 32);
        QTest::newRow("window icon, large")
            << ":/assets/icon/rgb-led-control-64.png" << QSize(64, 64);
    }

    void picturesAreBuiltIn() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        // Rounded pictures: transparent corners, opaque middle.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
    }

    // Asked for at the screen's density, the icon hands out the sharp picture for it.
    void iconPicksThePictureForTheDensity() {
        const qreal ratio = qApp->devicePixelRatio();
        QIcon icon(":/assets/knob_background.png");
        const QPixmap pixmap = icon.pixmap(QSize(85, 85), ratio);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(85, 85));
        QCOMPARE(pixmap.size(), QSize(85, 85) * ratio);
        const QImage expected(ratio > 1.5 ? ":/assets/knob_background@2x.png"
                                          : ":/assets/knob_background.png");
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
