// SPDX-License-Identifier: MIT
// The status bar's decision, as a table: from the claim and how the claimed board's open and
// writes go, to the caption, the colour and the cause.
#include "ui/link_status.h"

#include <QtTest>

namespace {

using board::Access;
using board::WriteStatus;

LinkFacts Claimed(Access access, WriteStatus writes) {
    LinkFacts facts;
    facts.attached = true;
    facts.access = access;
    facts.writes = writes;
    facts.stall_seconds = 1.5;
    facts.advice = {"log in again", "jo was added to the group after this session started"};
    facts.access_error_text = "Device or resource busy";
    facts.write_error_text = "Input/output error";
    return facts;
}

const QString kNotResponding = QStringLiteral(" RGB Demo Board not responding");
const QString kAmber = QStringLiteral("#C87800");

}  // namespace

Q_DECLARE_METATYPE(LinkFacts)

class LinkStatusTest : public QObject {
    Q_OBJECT

private slots:
    void eachStateHasItsCaptionColourAndCause_data() {
        QTest::addColumn<LinkFacts>("facts");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("cause");

        LinkFacts none = Claimed(Access::Denied, WriteStatus::Failed);
        none.attached = false;
        QTest::newRow("no claim, whatever else is said")
            << none << " RGB Demo Board not Detected" << "#FF0000" << "";
        QTest::newRow("driven") << Claimed(Access::ReadWrite, WriteStatus::Responding)
                                << " RGB Demo Board Detected" << "#008000" << "";
        QTest::newRow("denied, with advice")
            << Claimed(Access::Denied, WriteStatus::Responding)
            << " RGB Demo Board found, but no permission to open it \u2014 log in again" << kAmber
            << "There is no permission to open it: jo was added to the group after this "
               "session started";
        LinkFacts bare = Claimed(Access::Denied, WriteStatus::Responding);
        bare.advice = {};
        QTest::newRow("denied, no advice")
            << bare << " RGB Demo Board found, but no permission to open it" << kAmber
            << "There is no permission to open it";
        QTest::newRow("denied comes before the writes")
            << Claimed(Access::Denied, WriteStatus::Stalled)
            << " RGB Demo Board found, but no permission to open it \u2014 log in again" << kAmber
            << "There is no permission to open it: jo was added to the group after this "
               "session started";
        QTest::newRow("open failed")
            << Claimed(Access::Failed, WriteStatus::Failed)
            << " RGB Demo Board found, but it cannot be opened (Device or resource busy)" << kAmber
            << "";
        QTest::newRow("open held back")
            << Claimed(Access::Opening, WriteStatus::Stalled) << kNotResponding << kAmber
            << "The system holds the opening of the board back (as it does while a write "
               "waits in it): it is opened as soon as the system lets it";
        QTest::newRow("writes stalled")
            << Claimed(Access::ReadWrite, WriteStatus::Stalled) << kNotResponding << kAmber
            << "The board has not taken a report for 1.5 s (halted, or its USB link stalled): "
               "the newest report goes to it once it does";
        LinkFacts reads = Claimed(Access::ReadWrite, WriteStatus::Responding);
        reads.read_error_text = "Protocol error";
        QTest::newRow("driven, reads fail")
            << reads << " RGB Demo Board Detected" << "#008000"
            << "Reading from the board fails (Protocol error): the switch's state shows the "
               "last report until a read goes through again";
        LinkFacts both = Claimed(Access::ReadWrite, WriteStatus::Failed);
        both.read_error_text = "Protocol error";
        QTest::newRow("failing writes come before failing reads")
            << both << kNotResponding << kAmber
            << "Writing to the board fails (Input/output error): the newest report is tried "
               "again until it goes through";
        QTest::newRow("writes fail")
            << Claimed(Access::ReadWrite, WriteStatus::Failed) << kNotResponding << kAmber
            << "Writing to the board fails (Input/output error): the newest report is tried "
               "again until it goes through";
    }
    void eachStateHasItsCaptionColourAndCause() {
        QFETCH(LinkFacts, facts);
        QFETCH(QString, caption);
        QFETCH(QString, background);
        QFETCH(QString, cause);
        const LinkStatus status = LinkStatusOf(facts);
        QCOMPARE(status.caption, caption);
        QVERIFY(status.background != nullptr);
        QCOMPARE(QString::fromLatin1(status.background), background);
        QCOMPARE(status.cause, cause);
    }

    void noDeviceIsNoClaim() {
        const LinkFacts facts = LinkFactsOf(nullptr);
        QVERIFY(!facts.attached);
        QCOMPARE(LinkStatusOf(facts).caption, QStringLiteral(" RGB Demo Board not Detected"));
    }
};

QTEST_GUILESS_MAIN(LinkStatusTest)
#include "link_status_test.moc"
