// SPDX-License-Identifier: MIT
// What a refused open for want of permission is put down to, from the system's facts: the first
// cause that applies, the few words for the window's status bar, and the diagnosis with the
// command that fixes it, which the window's tooltip and rgb-led-ctl give.
#include <QtTest>

#include "board/linux/no_permission_advice.h"

namespace {

const char* const kNode = "/dev/hidraw4";

}  // namespace

class AccessAdviceTest : public QObject {
    Q_OBJECT
private slots:
    void theFirstCauseThatAppliesIsGiven_data() {
        QTest::addColumn<bool>("rule");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("node");
        QTest::addColumn<bool>("process");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        QTest::newRow("no rule, whatever else")
            << false << true << true << false << false << "install the udev rule"
            << QStringList{"the udev rule 60-rgb-led-demo.rules is not installed",
                           "apt install ./rgb-led-control_" RGB_PROJECT_VERSION "_*.deb",
                           "copy the rule into /etc/udev/rules.d",
                           "sudo udevadm control --reload-rules && sudo udevadm trigger "
                           "--subsystem-match=hidraw (without sudo: su -c 'udevadm control "
                           "--reload-rules && udevadm trigger --subsystem-match=hidraw')"}
            << QStringList{"adduser", "plug the board in again", "log in again"};
        QTest::newRow("no rule, even with the user in the group")
            << false << true << true << true << true << "install the udev rule"
            << QStringList{"60-rgb-led-demo.rules is not installed"}
            << QStringList{"mode", "log in again"};
        QTest::newRow("no group for the rule")
            << true << false << false << false << false << "create the group plugdev"
            << QStringList{"the group plugdev it gives the board to does not exist",
                           "sudo addgroup --system plugdev && sudo udevadm",
                           "su -c 'addgroup --system plugdev && udevadm"}
            << QStringList{"not installed", "adduser", "log in again"};
        QTest::newRow("node made before the rule")
            << true << true << false << true << true << "plug the board in again"
            << QStringList{QString(kNode) + " was made before it and does not show it",
                           "plug the board in again", "udevadm trigger"}
            << QStringList{"not installed", "adduser", "log in again", "mode"};
        QTest::newRow("user neither at the seat nor in the group")
            << true << true << true << false << false << "join the group plugdev"
            << QStringList{"tester is neither the user at the active seat nor in the group plugdev",
                           "run sudo adduser tester plugdev (without sudo: su -c 'adduser "
                           "tester plugdev'), then log in again"}
            << QStringList{"not installed", "udevadm", "newgrp"};
        QTest::newRow("added to the group, not logged in again")
            << true << true << true << false << true << "log in again"
            << QStringList{"tester was added to the group plugdev after this session started",
                           "log in again (or run newgrp plugdev)"}
            << QStringList{"adduser", "udevadm", "mode"};
        // The user and this session have the group, and the node is the group's: what keeps
        // them out is the node's mode, which no new login changes.
        QTest::newRow("user and session in the group, the node's mode wrong")
            << true << true << true << true << true << "plug the board in again"
            << QStringList{QString(kNode) + " belongs to the group plugdev and this session has it",
                           "its mode does not let the group read and write",
                           "plug the board in again, or run: sudo udevadm control --reload-rules"}
            << QStringList{"log in again", "newgrp", "adduser", "not installed"};
        QTest::newRow("session in the group, the user no longer listed")
            << true << true << true << true << false << "plug the board in again"
            << QStringList{"its mode does not let the group read and write"}
            << QStringList{"log in again", "adduser"};
    }
    void theFirstCauseThatAppliesIsGiven() {
        QFETCH(bool, rule);
        QFETCH(bool, group);
        QFETCH(bool, node);
        QFETCH(bool, process);
        QFETCH(bool, listed);
        QFETCH(QString, brief);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        const board::AccessFacts facts{rule, group, node, process, listed, "tester"};
        const board::AccessAdvice advice = board::DiagnoseNoPermission(facts, kNode);
        QCOMPARE(QString::fromStdString(advice.brief), brief);
        const QString diagnosis = QString::fromStdString(advice.diagnosis);
        for (const QString& part : said) QVERIFY2(diagnosis.contains(part), qPrintable(diagnosis));
        for (const QString& part : unsaid) {
            QVERIFY2(!diagnosis.contains(part), qPrintable(diagnosis));
        }
    }

    // The user's name cannot be read: the command to run still names someone to add.
    void aUserWithNoNameIsCalledUser_data() {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("said");
        QTest::newRow("not in the group") << false << "run sudo adduser USER plugdev";
        QTest::newRow("added since login") << true << "USER was added to the group plugdev";
    }
    void aUserWithNoNameIsCalledUser() {
        QFETCH(bool, listed);
        QFETCH(QString, said);
        const board::AccessFacts facts{true, true, true, false, listed, ""};
        const QString diagnosis =
            QString::fromStdString(board::DiagnoseNoPermission(facts, kNode).diagnosis);
        QVERIFY2(diagnosis.contains(said), qPrintable(diagnosis));
        QVERIFY2(!diagnosis.contains("  "), qPrintable(diagnosis));
        QVERIFY2(!diagnosis.startsWith(' '), qPrintable(diagnosis));
    }
};

QTEST_GUILESS_MAIN(AccessAdviceTest)
#include "access_advice_test.moc"
