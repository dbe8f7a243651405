// SPDX-License-Identifier: MIT
// The metadata's modalias globs against the modalias the kernel gives a board: software
// centres offer the program when a plugged-in device's modalias matches one of them. The board
// is the virtual one: its uhid create event, caught on a pseudo-terminal standing in for
// /dev/uhid, carries the bus, vendor and product the kernel builds the modalias from.
#include <fnmatch.h>

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include "tests/e2e/uhid_capture.h"

namespace {

/// The modalias globs the metadata provides.
QStringList ModaliasGlobs() {
    QFile file(QStringLiteral(METAINFO_FILE));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList globs;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("modalias")) {
            globs << xml.readElementText();
        }
    }
    return xml.hasError() ? QStringList() : globs;
}

/// The kernel's "hid:b<bus>g<group>v<vendor>p<product>" (drivers/hid/hid-core.c, hid_uevent).
/// The group is the one hid_scan_report gives a descriptor without multi-touch, sensor-hub or
/// vendor-specific collections it recognises, as the board's: HID_GROUP_GENERIC.
QByteArray KernelModalias(const uhid_create2_req& create) {
    constexpr unsigned kGroupGeneric = 0x0001;
    return QString::asprintf("hid:b%04Xg%04Xv%08Xp%08X", unsigned(create.bus), kGroupGeneric,
                             unsigned(create.vendor), unsigned(create.product))
        .toLatin1();
}

}  // namespace

class ModaliasTest : public QObject {
    Q_OBJECT
private slots:
    void globsMatchTheBoardAndNoLookAlike_data() {
        QTest::addColumn<QStringList>("identity");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the board") << QStringList{} << true;
        QTest::newRow("another product of the vendor") << QStringList{"--pid", "0x0030"} << false;
        QTest::newRow("the product ID under another vendor")
            << QStringList{"--vid", "0x1FC8"} << false;
    }

    void globsMatchTheBoardAndNoLookAlike() {
        QFETCH(QStringList, identity);
        QFETCH(bool, offered);
        const QStringList globs = ModaliasGlobs();
        QVERIFY2(!globs.isEmpty(), METAINFO_FILE " provides no modalias");

        uhid_capture::Capture capture;
        QVERIFY(capture.Ready());
        const uhid_capture::ScriptRun run =
            uhid_capture::RunScript(capture, QStringLiteral(VIRTUAL_BOARD), identity, {});
        QVERIFY2(run.ok, run.out + run.err);
        const std::optional<std::vector<uhid_event>> events = capture.Events();
        QVERIFY(events && !events->empty());
        QCOMPARE(events->front().type, std::uint32_t(UHID_CREATE2));
        const QByteArray modalias = KernelModalias(events->front().u.create2);

        QStringList matching;
        for (const QString& glob : globs) {
            if (::fnmatch(glob.toLatin1().constData(), modalias.constData(), 0) == 0) {
                matching << glob;
            }
        }
        QVERIFY2(matching.isEmpty() != offered,
                 qPrintable(
                     QStringLiteral("%1 against %2: matched by '%3'")
                         .arg(QString::fromLatin1(modalias), globs.join(' '), matching.join(' '))));
    }
};

QTEST_GUILESS_MAIN(ModaliasTest)
#include "modalias_test.moc"
