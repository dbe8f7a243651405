// SPDX-License-Identifier: MIT
// The window on a dark desktop theme: rendered under the light palette it was designed on and
// under a dark one, each text's contrast measured from the pixels (the WCAG ratio of the text's
// strongest pixel against the colour most of its room is filled with).
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <map>

#include "text_contrast.h"
#include "ui/form_style.h"
#include "window_fixture.h"

namespace {

/// A dark scheme as desktop theme tools hand it to Qt (qt6ct's "darker"), in the order of
/// QPalette::ColorRole from WindowText to PlaceholderText.
QPalette DarkPalette() {
    const QRgb active[] = {0xffffffff, 0xff424245, 0xff979797, 0xff5e5c5b, 0xff302f2e, 0xff4a4947,
                           0xffffffff, 0xffffffff, 0xffffffff, 0xff3d3d3d, 0xff222020, 0xffe7e4e0,
                           0xff12608a, 0xfff9f9f9, 0xff0986d3, 0xffa70b06, 0xff5c5b5a, 0xffffffff,
                           0xff3f3f36, 0xffffffff, 0x80ffffff};
    QPalette palette;
    for (int role = 0; role < int(std::size(active)); ++role) {
        const QColor colour = QColor::fromRgba(active[role]);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::ColorRole(role), colour);
        }
    }
    for (auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0x808080));
    }
    return palette;
}

QString ArtefactPath(const QString& name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("RGB_ARTEFACTS_DIR"));
    QDir().mkpath(dir);
    const int ratio = qRound(qApp->devicePixelRatio());
    return QDir(dir).filePath(QStringLiteral("window-%1@%2x.png").arg(name).arg(ratio));
}

struct Rendering {
    QImage image;
    std::map<QString, double> contrast;
};

/// The window with a board attached and its switch pressed or not, as drawn under @p palette.
Rendering Render(const QPalette& palette, bool pressed, const QString& artefact) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    Rendering rendering;
    {
        WindowFixture f;
        const std::string path = f.PlugBoard();
        f.Start();
        f.backend.PushInput(path, {0, std::uint8_t(pressed ? 0 : 1)});
        [&] {
            QTRY_COMPARE(f.Text("lblButtonStatus"), pressed ? QStringLiteral("SW5 Pressed")
                                                            : QStringLiteral("SW5 Not Pressed"));
        }();
        f.Settle();
        rendering.image = f.window->grab().toImage();
        rendering.image.save(ArtefactPath(artefact));
        for (const char* name : kTexts) {
            QWidget* widget = f.Find(name);
            rendering.contrast[QString::fromLatin1(name)] =
                ContrastIn(rendering.image, TextRoom(widget));
        }
    }
    QApplication::setPalette(before);
    return rendering;
}

}  // namespace

class DesktopThemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("RGB_ARTEFACTS_DIR"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // The palette the window is drawn with is Qt's own light one, as Fusion gives it where no
    // desktop theme hands out another (as on the offscreen platform).
    void designedPaletteIsQtsLightPalette() {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPalette light = fusion->standardPalette();
        const QPalette designed = DesignedPalette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto colour_role = QPalette::ColorRole(role);
                QVERIFY2(
                    designed.color(group, colour_role).rgba() ==
                        light.color(group, colour_role).rgba(),
                    qPrintable(QStringLiteral("group %1, role %2: %3, Qt's %4")
                                   .arg(group)
                                   .arg(role)
                                   .arg(designed.color(group, colour_role).name(QColor::HexArgb),
                                        light.color(group, colour_role).name(QColor::HexArgb))));
            }
        }
    }

    // Every text at least as readable under the dark palette as under the light one, and
    // never below 3:1; and the window looks the same under either.
    void darkPaletteKeepsTheDesignedLook_data() {
        QTest::addColumn<bool>("pressed");
        QTest::newRow("switch not pressed") << false;
        QTest::newRow("switch pressed") << true;
    }
    void darkPaletteKeepsTheDesignedLook() {
        QFETCH(bool, pressed);
        const QString state = pressed ? QStringLiteral("pressed") : QStringLiteral("attached");
        const Rendering light = Render(QApplication::palette(), pressed, state + "-light-theme");
        const Rendering dark = Render(DarkPalette(), pressed, state + "-dark-theme");
        QStringList faults;
        for (const auto& [name, designed] : light.contrast) {
            const double shown = dark.contrast.at(name);
            qInfo("%-18s light %5.2f:1  dark %5.2f:1", qPrintable(name), designed, shown);
            if (shown < 3.0 || shown < designed - 0.01) {
                faults << QStringLiteral("%1: %2:1 under the dark palette, %3:1 as designed")
                              .arg(name)
                              .arg(shown, 0, 'f', 2)
                              .arg(designed, 0, 'f', 2);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(dark.image, light.image);
    }
};

QTEST_MAIN(DesktopThemeTest)
#include "desktop_theme_test.moc"
