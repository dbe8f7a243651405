// SPDX-License-Identifier: MIT
#include "board/board_claim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <map>

#include "board/board_model.h"
#include "tests/fakes/fake_device_watcher.h"
#include "tests/fakes/fake_hid_backend.h"
#include "ui/qt_event_loop.h"

using board::BoardChoice;
using board::BoardClaim;
using board::HidDevice;

namespace {

constexpr std::uint16_t kVendor = 0x1FC9;
constexpr std::uint16_t kProduct = 0x0003;

/// A claim on a controller on fakes, with what it told its handlers, in order ("claimed
/// /dev/fake-hidraw0", "opened ...", "refused ...", "gone", "none").
struct Rig {
    const std::shared_ptr<fakes::FakeHidBackend> shared_backend =
        std::make_shared<fakes::FakeHidBackend>();
    fakes::FakeHidBackend& backend = *shared_backend;
    fakes::FakeDeviceWatcher watcher;
    QtEventLoop loop;
    std::map<std::string, std::string> serials;  // by path
    std::unique_ptr<board::HidController> controller;
    std::unique_ptr<BoardClaim> claim;
    QStringList told;
    /// Notes the access in the claimed handler, as a front end that writes at once does.
    bool note_when_claimed = false;

    void Create(BoardChoice choice = {}) {
        controller = std::make_unique<board::HidController>(shared_backend, watcher, loop);
        // The fakes open at once; a loaded machine must not turn that into Opening.
        controller->SetOpenWait(board::kWaitForever);
        BoardClaim::Handlers handlers;
        handlers.claimed = [this](HidDevice& board) {
            told << "claimed " + QString::fromStdString(board.Path());
            if (note_when_claimed) claim->NoteAccess();
        };
        handlers.opened = [this](HidDevice& board) {
            told << "opened " + QString::fromStdString(board.Path());
        };
        handlers.refused = [this](HidDevice& board) {
            told << "refused " + QString::fromStdString(board.Path());
        };
        handlers.gone = [this] { told << "gone"; };
        handlers.none = [this] { told << "none"; };
        claim = std::make_unique<BoardClaim>(
            *controller, std::move(choice),
            [this](const std::string& path) {
                const auto found = serials.find(path);
                return found == serials.end() ? std::string() : found->second;
            },
            std::move(handlers));
        claim->Follow();
        QCoreApplication::processEvents();  // the first notification
    }
    /// A system notification, handled; returns what the claim told meanwhile.
    QStringList Notified() {
        told.clear();
        watcher.Notify();
        QCoreApplication::processEvents();
        return told;
    }
    QString Claimed() const {
        return claim->Claimed() ? QString::fromStdString(claim->Claimed()->Path()) : QString();
    }
    int CheckedOut() const {
        int count = 0;
        for (std::size_t i = 0; i < controller->Count(); ++i) {
            if (controller->At(i)->CheckedOut()) ++count;
        }
        return count;
    }
};

QString Told(const char* what, const std::string& path) {
    return QString::fromLatin1(what) + ' ' + QString::fromStdString(path);
}

}  // namespace

class BoardClaimTest : public QObject {
    Q_OBJECT
private slots:
    void theChoiceTakesExactlyTheNodeAndTheSerialGiven_data() {
        QTest::addColumn<QString>("device");  // below the rig's directory; empty: any
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("claimed");  // below the rig's directory; empty: none
        QTest::newRow("no choice: the first board") << "" << "" << "hidraw12";
        QTest::newRow("serial A1 is not A12") << "" << "A1" << "hidraw1";
        QTest::newRow("serial A12") << "" << "A12" << "hidraw12";
        QTest::newRow("serial A: a prefix of both") << "" << "A" << "";
        QTest::newRow("serial 1: inside every serial") << "" << "1" << "";
        QTest::newRow("serial A1 and more") << "" << "A1 " << "";
        QTest::newRow("serial of the look-alike only") << "" << "L7" << "";
        QTest::newRow("node hidraw1 is not hidraw12") << "hidraw1" << "" << "hidraw1";
        QTest::newRow("node hidraw: a prefix of both") << "hidraw" << "" << "";
        QTest::newRow("dot segments") << "sub/../hidraw1" << "" << "hidraw1";
        QTest::newRow("node of the look-alike") << "look-alike" << "" << "";
        QTest::newRow("node and serial agree") << "hidraw1" << "A1" << "hidraw1";
        QTest::newRow("node and serial disagree") << "hidraw1" << "A12" << "";
#ifndef Q_OS_WIN  // where a link is a file system link, not a shortcut file
        QTest::newRow("link to the node") << "board-link" << "" << "hidraw1";
        QTest::newRow("link to the link") << "link-to-link" << "" << "hidraw1";
        QTest::newRow("dangling link") << "dangling" << "" << "";
        QTest::newRow("link, and the serial agrees") << "board-link" << "A1" << "hidraw1";
#endif
    }
    void theChoiceTakesExactlyTheNodeAndTheSerialGiven() {
        QFETCH(QString, device);
        QFETCH(QString, serial);
        QFETCH(QString, claimed);
        const QTemporaryDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        const QDir nodes(dir.path());
        for (const char* name : {"hidraw12", "hidraw1", "look-alike"}) {
            QFile node(nodes.filePath(QString::fromLatin1(name)));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QVERIFY(nodes.mkdir("sub"));
#ifndef Q_OS_WIN
        QVERIFY(QFile::link("hidraw1", nodes.filePath("board-link")));
        QVERIFY(QFile::link("board-link", nodes.filePath("link-to-link")));
        QVERIFY(QFile::link("gone", nodes.filePath("dangling")));
#endif
        auto path = [&](const QString& name) { return nodes.filePath(name).toStdString(); };

        Rig rig;
        rig.backend.PlugAt(path("look-alike"), kVendor, 0x0004);
        rig.backend.PlugAt(path("hidraw12"), kVendor, kProduct);
        rig.backend.PlugAt(path("hidraw1"), kVendor, kProduct);
        rig.serials = {
            {path("look-alike"), "L7"}, {path("hidraw12"), "A12"}, {path("hidraw1"), "A1"}};
        BoardChoice choice;
        choice.device = device.isEmpty() ? std::string() : path(device);
        choice.serial = serial.toStdString();
        rig.Create(choice);

        const QString expected =
            claimed.isEmpty() ? QString() : QString::fromStdString(path(claimed));
        QCOMPARE(rig.Claimed(), expected);
        const QStringList told = expected.isEmpty()
                                     ? QStringList{"none"}
                                     : QStringList{"claimed " + expected, "opened " + expected};
        QCOMPARE(rig.told, told);
    }

    void theFirstBoardThatOpensIsClaimedPastThoseThatDoNot() {
        Rig rig;
        rig.backend.Plug(kVendor, 0x0004);  // a look-alike that opens
        const std::string denied = rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        rig.backend.Plug(kVendor, kProduct, {.open_error = EIO});
        const std::string first = rig.backend.Plug(kVendor, kProduct);
        rig.backend.Plug(kVendor, kProduct);
        rig.Create();
        // The first that does not open is held only until one that opens is found.
        QCOMPARE(rig.told, (QStringList{Told("claimed", denied), Told("claimed", first),
                                        Told("opened", first)}));
        QCOMPARE(rig.Claimed(), QString::fromStdString(first));
        QCOMPARE(rig.CheckedOut(), 1);
        QCOMPARE(rig.backend.TotalWrites(), std::size_t{0});  // writing is the front end's

        // A claimed board that opens is left alone: another board coming is not looked at.
        rig.backend.Plug(kVendor, kProduct);
        QCOMPARE(rig.Notified(), QStringList{});
        QCOMPARE(rig.Claimed(), QString::fromStdString(first));
        QCOMPARE(rig.CheckedOut(), 1);
    }

    void withNoneThatOpensTheFirstStaysClaimedAndIsFollowed() {
        Rig rig;
        const std::string first = rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        rig.Create();
        QCOMPARE(rig.told, (QStringList{Told("claimed", first), Told("refused", first)}));
        QCOMPARE(rig.CheckedOut(), 1);
        QCOMPARE(rig.Notified(), QStringList{});  // told once, not on every notification

        // Its permission granted, the claimed board is told opened, once.
        rig.backend.SetOpenError(first, 0);
        QCOMPARE(rig.Notified(), QStringList{Told("opened", first)});
        QCOMPARE(rig.claim->Claimed()->AccessState(), board::Access::ReadWrite);
        QCOMPARE(rig.Notified(), QStringList{});
    }

    void aBoardThatOpensLaterReplacesTheClaimThatDoesNot() {
        Rig rig;
        rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        const std::string second = rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        rig.Create();
        rig.backend.SetOpenError(second, 0);
        rig.backend.Plug(kVendor, kProduct);  // the notification's cause; later in the list
        QCOMPARE(rig.Notified(), (QStringList{Told("claimed", second), Told("opened", second)}));
        QCOMPARE(rig.CheckedOut(), 1);
        QVERIFY(!rig.controller->At(0)->CheckedOut());
    }

    void aClaimedBoardThatGoesIsCheckedInAndTheListWalkedAgain() {
        Rig rig;
        const std::string first = rig.backend.Plug(kVendor, kProduct);
        const std::string second = rig.backend.Plug(kVendor, kProduct);
        rig.Create();
        QCOMPARE(rig.Claimed(), QString::fromStdString(first));

        rig.backend.Unplug(first);
        QCOMPARE(rig.Notified(),
                 (QStringList{"gone", Told("claimed", second), Told("opened", second)}));
        QCOMPARE(rig.controller->Count(), std::size_t{1});  // the gone board is dropped

        rig.backend.Unplug(second);
        QCOMPARE(rig.Notified(), (QStringList{"gone", "none"}));
        QCOMPARE(rig.Claimed(), QString());
        QCOMPARE(rig.controller->Count(), std::size_t{0});

        rig.backend.PlugAt(first, kVendor, kProduct);
        QCOMPARE(rig.Notified(), (QStringList{Told("claimed", first), Told("opened", first)}));
    }

    void accessNotedByTheFrontEndIsNotToldAgain() {
        // A front end that writes as soon as a board is claimed notes the access then, and
        // after each write (which may open the board): it is told opened only when the board
        // opened without its write, and so still owes it the report.
        Rig rig;
        rig.note_when_claimed = true;
        const std::string path = rig.backend.Plug(kVendor, kProduct, {.open_error = EACCES});
        rig.Create();
        QCOMPARE(rig.told, QStringList{Told("claimed", path)});  // Denied, noted when claimed

        rig.backend.SetOpenError(path, 0);
        QCOMPARE(rig.Notified(), QStringList{Told("opened", path)});

        // A write that opens it, noted: the next notification has nothing to tell.
        rig.backend.Unplug(path);
        rig.backend.PlugAt(path, kVendor, kProduct, {.open_error = EIO});
        QCOMPARE(rig.Notified(), (QStringList{"gone", Told("claimed", path)}));
        rig.backend.SetOpenError(path, 0);
        const std::uint8_t report[board::kReportSize] = {};
        rig.claim->Claimed()->SubmitOutputReport(report, sizeof report);
        QCOMPARE(rig.claim->Claimed()->AccessState(), board::Access::ReadWrite);
        QVERIFY(rig.claim->NoteAccess());
        QVERIFY(!rig.claim->NoteAccess());
        rig.backend.Plug(kVendor, 0x0004);  // the notification's cause
        QCOMPARE(rig.Notified(), QStringList{});

        // Claimed open and noted: not told opened besides.
        Rig open;
        open.note_when_claimed = true;
        const std::string board = open.backend.Plug(kVendor, kProduct);
        open.Create();
        QCOMPARE(open.told, QStringList{Told("claimed", board)});
    }

    void sharedSerials_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("any_devices");
        QTest::addColumn<QStringList>("sharing");
        const QStringList boards{"/dev/fake-hidraw0", "/dev/fake-hidraw2"};
        QTest::newRow("two boards") << "B2" << false << boards;
        QTest::newRow("two boards and a look-alike")
            << "B2" << true << (boards + QStringList{"/dev/fake-hidraw3"});
        QTest::newRow("one board: none shared") << "B22" << false << QStringList{};
        QTest::newRow("B: a prefix of all") << "B" << true << QStringList{};
        QTest::newRow("no serial chosen") << "" << true << QStringList{};
    }
    void sharedSerials() {
        QFETCH(QString, serial);
        QFETCH(bool, any_devices);
        QFETCH(QStringList, sharing);
        fakes::FakeHidBackend backend;
        std::map<std::string, std::string> serials;
        serials[backend.Plug(kVendor, kProduct)] = "B2";
        serials[backend.Plug(kVendor, kProduct)] = "B22";
        serials[backend.Plug(kVendor, kProduct)] = "B2";
        serials[backend.Plug(kVendor, 0x0004)] = "B2";
        BoardChoice choice;
        choice.serial = serial.toStdString();
        QStringList found;
        for (const board::HidDeviceInfo& info : board::SharingSerial(
                 choice, backend.Enumerate(),
                 [&](const std::string& path) { return serials[path]; },
                 any_devices ? board::SerialSharers::AnyDevices : board::SerialSharers::Boards)) {
            found << QString::fromStdString(info.path);
        }
        QCOMPARE(found, sharing);
    }
};

QTEST_GUILESS_MAIN(BoardClaimTest)
#include "board_claim_test.moc"
