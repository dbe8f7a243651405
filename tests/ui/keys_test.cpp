// SPDX-License-Identifier: MIT
// The window from the keyboard: F1's About box, Ctrl+Q and Ctrl+W, Alt's accelerators, and the
// keys that must not close it.
#include <QAction>
#include <QMessageBox>
#include <QRadioButton>

#include "window_fixture.h"

namespace {

/// The started window, active, with a board claimed.
struct ActiveWindow : ClaimedWindowFixture {
    ActiveWindow() {
        window->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(window.get())); }();
    }
};

}  // namespace

class KeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7")); }

    void f1OpensTheAboutBox() {
        ActiveWindow f;
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = f.window->findChild<QMessageBox*>(QStringLiteral("aboutBox"))) &&
                    box->isVisible());
        // The manual: the man pages, or on Windows README.txt and rgb-led-ctl --help.
        for (const char* part :
             {"RGB LED Control 9.8.7", "1FC9:0003", "Alt+S", "Ctrl+Q", "Ctrl+W", "rgb-led-ctl"}) {
            QVERIFY2(box->text().contains(QLatin1String(part)), part);
        }
        // Dismissed, it goes, and the window stays.
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(f.window->findChild<QMessageBox*>(QStringLiteral("aboutBox")) == nullptr);
        QVERIFY(f.window->isVisible());
    }

    void closingKeys_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Ctrl+Q") << QKeyCombination(Qt::ControlModifier, Qt::Key_Q) << true;
        QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W) << true;
        // It would throw the settings away with one stray key.
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape) << false;
    }
    void closingKeys() {
        QFETCH(QKeyCombination, key);
        QFETCH(bool, closes);
        ActiveWindow f;
        // Through the window system, as a key press reaches the focused LED box.
        f.window->LedBox(5)->setFocus();
        QTest::keyClick(f.window->windowHandle(), key.key(), key.keyboardModifiers());
        if (closes) {
            QTRY_VERIFY(!f.window->isVisible());
        } else {
            f.Settle();
            QVERIFY(f.window->isVisible());
        }
    }

    // The right-click menu offers the same.
    void contextMenuOffersAboutAndClose() {
        ActiveWindow f;
        QCOMPARE(f.window->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList offered;
        for (QAction* action : f.window->actions()) {
            offered << action->text() + QLatin1Char('|') + action->shortcut().toString();
        }
        QCOMPARE(offered, QStringList({"&About RGB LED Control|F1", "&Close|Ctrl+Q"}));
        f.window->findChild<QAction*>(QStringLiteral("actClose"))->trigger();
        QTRY_VERIFY(!f.window->isVisible());
    }

    // Alt and a caption's letter take the focus to its control, or press the button.
    void altAccelerators_data() {
        QTest::addColumn<char>("letter");
        QTest::addColumn<QString>("focused");
        for (auto [letter, name] : {std::pair{'R', "trbRed"},
                                    {'G', "trbGreen"},
                                    {'B', "trbBlue"},
                                    {'I', "trbIntensity"},
                                    {'M', "rdgSequenceItem0"},
                                    {'1', "rdgSequenceItem1"},
                                    {'2', "rdgSequenceItem2"},
                                    {'U', "chbAuto"},
                                    {'S', "btnSend"}}) {
            QTest::newRow(name) << letter << QString::fromLatin1(name);
        }
    }
    void altAccelerators() {
        QFETCH(char, letter);
        QFETCH(QString, focused);
        ActiveWindow f;
        if (focused == "rdgSequenceItem0") {
            // From a sequence back to Manual.
            QTest::mouseClick(f.Find("rdgSequenceItem2"), Qt::LeftButton);
        }
        const std::size_t writes = f.Writes();
        QTest::keyClick(f.window->LedBox(3), Qt::Key(letter), Qt::AltModifier);
        if (focused == "btnSend") {
            // A push button is pressed, as Qt's buttons are, and keeps no focus.
            QTRY_COMPARE(f.Writes(), writes + 1);
            return;
        }
        QTRY_COMPARE(QApplication::focusWidget(), f.Find(focused.toLatin1().constData()));
        if (auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget())) {
            QTRY_VERIFY(radio->isChecked());
        } else if (focused == "chbAuto") {
            QTRY_VERIFY(!f.Find<QCheckBox>("chbAuto")->isChecked());
        }
    }
};

QTEST_MAIN(KeysTest)
#include "keys_test.moc"
