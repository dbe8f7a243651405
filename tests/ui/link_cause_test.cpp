// SPDX-License-Identifier: MIT
// Why the board is not driven, where the status bar has no room for it: the bar's tooltip and
// the window's accessible description tell a refused open, with the system's diagnosis and its
// command, from a write the board refuses and from one it does not take; and the bar's few
// words of advice match the diagnosis and fit it.
#include <QFontMetricsF>
#include <QTextDocumentFragment>
#include <cerrno>
#include <system_error>

#include "board/access_advice.h"
#include "board/drive_mark.h"
#ifndef _WIN32
#include "board/linux/no_permission_advice.h"
#endif
#include "tests/fakes/open_hold_guard.h"
#include "window_fixture.h"

namespace {

const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");
const QString kDetected = QStringLiteral(" RGB Demo Board Detected");
const QString kNoPermission = QStringLiteral(" RGB Demo Board found, but no permission to open it");

enum class Trouble { RefusedOpen, HeldOpen, RefusedWrite, StalledWrite };

/// What the status bar's tooltip says, as plain text.
QString TipOf(QWidget* widget) {
    return QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText();
}

/// The advice of a system whose user was added to the group and has not logged in again.
board::AccessAdvice NotLoggedInAgain() {
#ifdef _WIN32
    // The Linux back end's diagnosis is not built here: its words for that case, written out.
    return {"log in again",
            "tester was added to the group plugdev after this session started: log in again (or "
            "run newgrp plugdev)"};
#else
    return board::DiagnoseNoPermission({true, true, true, false, true, "tester"}, "/dev/hidraw0");
#endif
}

}  // namespace

class LinkCauseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(WindowFixture::kPrivateDriveMarks); }

    void theCauseIsToldBesideTheStatus_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("cause");
        const std::string timed_out = std::generic_category().message(ETIMEDOUT);
        QTest::newRow("refused open")
            << Trouble::RefusedOpen << kNoPermission + QStringLiteral(" \u2014 log in again")
            << "There is no permission to open it: " +
                   QString::fromStdString(NotLoggedInAgain().diagnosis);
        QTest::newRow("open held back by the system")
            << Trouble::HeldOpen << kNotResponding
            << "The system holds the opening of the board back (as it does while a write waits "
               "in it): it is opened as soon as the system lets it";
        QTest::newRow("write refused")
            << Trouble::RefusedWrite << kNotResponding
            << "Writing to the board fails (" + QString::fromStdString(timed_out) +
                   "): the newest report is tried again until it goes through";
        QTest::newRow("write not taken")
            << Trouble::StalledWrite << kNotResponding
            << "The board has not taken a report for 1 s (halted, or its USB link stalled): the "
               "newest report goes to it once it does";
    }
    void theCauseIsToldBesideTheStatus() {
        QFETCH(Trouble, trouble);
        QFETCH(QString, caption);
        QFETCH(QString, cause);
        WindowFixture f;
        fakes::PlugOptions options;
        if (trouble == Trouble::RefusedOpen) {
            options.open_error = EACCES;
            f.backend.SetNoPermissionAdvice(NotLoggedInAgain());
        } else if (trouble == Trouble::RefusedWrite) {
            options.write_result = -1;
            options.write_error = ETIMEDOUT;
        }
        const std::string board = f.PlugBoard(options);
        const QString path = QString::fromStdString(board);
        std::optional<fakes::OpenHoldGuard> guard;
        if (trouble == Trouble::HeldOpen) {
            f.backend.HoldOpens();
            guard.emplace(f.backend);  // fails the test rather than hang it
        }
        f.Start(false);
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        if (trouble == Trouble::StalledWrite) {
            QTRY_COMPARE(bar->text(), kDetected);
            f.backend.HoldWrites(board);  // the board stops taking reports
            QTest::mouseClick(f.window->LedBox(0), Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), caption, 3000);
        QCOMPARE(TipOf(bar), cause);
        QCOMPARE(f.window->accessibleDescription(),
                 QStringLiteral("The board at %1. %2").arg(path, cause));

        // Once the trouble is over, neither says more than that the board is there.
        switch (trouble) {
            case Trouble::RefusedOpen:
                f.backend.SetOpenError(board, 0);
                f.DevicesChanged();
                break;
            case Trouble::HeldOpen:
                guard->Disarm();
                f.backend.ReleaseOpens();
                break;
            case Trouble::RefusedWrite:
                f.backend.SetWriteResult(board, -2);
                break;
            case Trouble::StalledWrite:
                f.backend.ReleaseWrites(board);
                break;
        }
        QTRY_COMPARE(bar->text(), kDetected);
        QCOMPARE(bar->toolTip(), QString());
        QCOMPARE(f.window->accessibleDescription(), QStringLiteral("The board at %1").arg(path));
    }

    // A read that fails is told in the tooltip; the writes go through, so the caption stays.
    void aFailedReadIsToldWhileTheCaptionStays() {
        WindowFixture f;
        fakes::PlugOptions options;
        options.read_fails = true;
        options.read_error = EPROTO;
        const std::string board = f.PlugBoard(options);
        f.Start(false);
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        const QString cause =
            "Reading from the board fails (" +
            QString::fromStdString(std::generic_category().message(EPROTO)) +
            "): the switch's state shows the last report until a read goes through again";
        QTRY_COMPARE_WITH_TIMEOUT(TipOf(bar), cause, 5000);
        QCOMPARE(bar->text(), kDetected);
        f.backend.SetReadFails(board, false);
        f.backend.PushInput(board, {0, 0});
        QTRY_COMPARE(f.Text("lblButtonStatus"), QStringLiteral("SW5 Pressed"));
        // Reads work again: the tooltip no longer says they fail.
        QCOMPARE(TipOf(bar), QString());
        QCOMPARE(bar->text(), kDetected);
    }

    // Every diagnosis's few words, after the caption, fit the bar: the window does not grow.
    void theBriefAdviceFitsTheStatusBar_data() {
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("diagnosis");
#ifndef _WIN32
        QSet<QString> seen;
        for (int bits = 0; bits < 32; ++bits) {
            const board::AccessFacts facts{(bits & 1) != 0, (bits & 2) != 0,  (bits & 4) != 0,
                                           (bits & 8) != 0, (bits & 16) != 0, "a-long-user-name"};
            const board::AccessAdvice advice = board::DiagnoseNoPermission(facts, "/dev/hidraw12");
            const QString brief = QString::fromStdString(advice.brief);
            if (!seen.contains(brief)) {
                seen.insert(brief);
                QTest::newRow(qPrintable(brief))
                    << brief << QString::fromStdString(advice.diagnosis);
            }
        }
#endif
        // What the Windows backend gives.
        QTest::newRow("Windows")
            << "ask an administrator to allow access to it"
            << "Windows denies this user access to \\\\?\\hid#vid_1fc9&pid_0003#7&1&0&0000";
    }
    void theBriefAdviceFitsTheStatusBar() {
        QFETCH(QString, brief);
        QFETCH(QString, diagnosis);
        WindowFixture f;
        f.PlugBoard({.open_error = EACCES});
        f.backend.SetNoPermissionAdvice({brief.toStdString(), diagnosis.toStdString()});
        f.Start();
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QCOMPARE(bar->text(), kNoPermission + QStringLiteral(" \u2014 ") + brief);
        QVERIFY(TipOf(bar).endsWith(diagnosis));
        // As a framed label without an indent draws it: half an "x" in from its frame.
        const qreal room = bar->contentsRect().width() -
                           bar->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        const qreal needed = QFontMetricsF(bar->font()).horizontalAdvance(bar->text());
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                                .arg(bar->text())
                                                .arg(needed)
                                                .arg(room)));
        QCOMPARE(f.window->size(), QSize(627, 364));
    }

    // The system's diagnosis is text: what looks like markup in it is shown as it is.
    void theCauseIsShownAsText() {
        const QString diagnosis =
            "run chgrp <group> /dev/hidraw0 && chmod g+rw /dev/hidraw0 <b>now</b> &amp; again";
        WindowFixture f;
        f.PlugBoard({.open_error = EACCES});
        f.backend.SetNoPermissionAdvice({"fix the node", diagnosis.toStdString()});
        f.Start();
        auto* bar = f.Find<QLabel>("lblHIDstatus");
        QCOMPARE(TipOf(bar), "There is no permission to open it: " + diagnosis);
        QVERIFY2(f.window->accessibleDescription().endsWith(diagnosis),
                 qPrintable(f.window->accessibleDescription()));
    }

    // The node is taken over, within one notification, by a board that does not open: the
    // panel drives nothing there, and holds no mark that would tell rgb-led-ctl otherwise.
    void noMarkIsLeftForABoardThatTakesTheNodeAndDoesNotOpen() {
        WindowFixture f;
        const std::string path = f.PlugBoard();
        f.Start();
        QVERIFY(board::DriveMark(path).DrivenByOthers());  // the panel's mark
        f.backend.Unplug(path);
        f.backend.PlugAt(path, WindowFixture::kVendor, WindowFixture::kProduct,
                         {.open_error = EACCES});
        f.DevicesChanged();
        QTRY_VERIFY2(f.Text("lblHIDstatus").startsWith(kNoPermission),
                     qPrintable(f.Text("lblHIDstatus")));
        QCOMPARE(f.window->ClaimedDevice()->Path(), path);
        const board::DriveMark ctl(path);
        QVERIFY(ctl.Held());
        QVERIFY(!ctl.DrivenByOthers());
    }
};

QTEST_MAIN(LinkCauseTest)
#include "link_cause_test.moc"
