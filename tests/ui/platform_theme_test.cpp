// SPDX-License-Identifier: MIT
// The window under a real Qt platform theme plugin on X11 (QT_QPA_PLATFORMTHEME), as a desktop
// of that kind loads it: every text keeps at least 3:1 contrast against its background. Where
// the desktop is dark (RGB_DARK_DESKTOP), the plugin must have handed Qt its dark palette, or
// the run would prove nothing.
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include "text_contrast.h"
#include "window_fixture.h"

namespace {

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

/// Whether a library named @p file is mapped into this process.
bool Loaded(const QString& file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(QByteArray('/' + file.toLocal8Bit() + '\n'));
}

}  // namespace

class PlatformThemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QString library = Env("RGB_THEME_LIBRARY");
        const QString plugin = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                                   .filePath("platformthemes/" + library);
        if (!QFile::exists(plugin) && !Env("RGB_THEME_MISSING_SAYS").isEmpty()) {
            QSKIP(qPrintable(Env("RGB_THEME_MISSING_SAYS")));
        }
        QVERIFY2(Loaded(library), qPrintable(QStringLiteral("the theme %1 (%2) is not loaded: "
                                                            "install %3")
                                                 .arg(Env("QT_QPA_PLATFORMTHEME"), plugin,
                                                      Env("RGB_THEME_PACKAGE"))));
        if (Env("RGB_DARK_DESKTOP") == QLatin1String("1")) {
            const QColor desktop = QGuiApplication::palette().color(QPalette::Window);
            QVERIFY2(desktop.lightness() < 100,
                     qPrintable("the desktop's palette is not dark: window " + desktop.name()));
        }
    }

    void textsKeepTheirContrast_data() {
        QTest::addColumn<bool>("pressed");
        QTest::newRow("switch not pressed") << false;
        QTest::newRow("switch pressed") << true;
    }
    void textsKeepTheirContrast() {
        QFETCH(bool, pressed);
        WindowFixture f;
        const std::string path = f.PlugBoard();
        f.Start();
        f.backend.PushInput(path, {0, std::uint8_t(pressed ? 0 : 1)});
        QTRY_COMPARE(f.Text("lblButtonStatus"),
                     pressed ? QStringLiteral("SW5 Pressed") : QStringLiteral("SW5 Not Pressed"));
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.Settle();
        const QImage image = f.window->grab().toImage();
        const QString dir = Env("RGB_ARTEFACTS_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            image.save(QDir(dir).filePath(
                QStringLiteral("window-%1-%2.png")
                    .arg(Env("QT_QPA_PLATFORMTHEME"), pressed ? "pressed" : "attached")));
        }
        QStringList faults;
        for (const char* name : kTexts) {
            const double contrast = ContrastIn(image, TextRoom(f.Find(name)));
            qInfo("%-18s %5.2f:1", name, contrast);
            if (contrast < 3.0) {
                faults
                    << QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(contrast, 0, 'f', 2);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PlatformThemeTest)
#include "platform_theme_test.moc"
