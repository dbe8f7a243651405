// SPDX-License-Identifier: MIT
#include "board/linux/report_descriptor.h"

#include <QTest>

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

class ReportDescriptorTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
};

void ReportDescriptorTest::parses_data() {
    using Bytes = std::vector<std::uint8_t>;
    QTest::addColumn<Bytes>("descriptor");
    QTest::addColumn<bool>("usesIds");
    QTest::addColumn<qulonglong>("largestInput");

    QTest::newRow("empty") << Bytes{} << false << 0ULL;
    QTest::newRow("unnumbered, 1-byte input, 10-byte output")
        << Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26,
                 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x09, 0x02, 0x81, 0x02,  //
                 0x95, 0x0A, 0x09, 0x03, 0x91, 0x02, 0xC0}
        << false << 2ULL;
    QTest::newRow("unnumbered, 64-byte input")
        << Bytes{0x75, 0x08, 0x95, 0x40, 0x81, 0x02} << false << 65ULL;
    QTest::newRow("bits rounded up to bytes")
        << Bytes{0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x01, 0x95, 0x06, 0x81, 0x01} << false
        << 3ULL;
    QTest::newRow("output and feature not counted")
        << Bytes{0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x95, 0x20, 0x91, 0x02, 0x95, 0x40, 0xB1, 0x02}
        << false << 3ULL;
    QTest::newRow("no input report") << Bytes{0x75, 0x08, 0x95, 0x0A, 0x91, 0x02} << false << 0ULL;
    QTest::newRow("numbered, longest of interleaved reports")
        << Bytes{0x75, 0x08, 0x85, 0x01, 0x95, 0x04, 0x81, 0x02,  // ID 1: 4 bytes
                 0x85, 0x02, 0x95, 0x06, 0x81, 0x02,              // ID 2: 6 bytes
                 0x85, 0x01, 0x95, 0x04, 0x81, 0x02}              // ID 1: 4 more
        << true << 9ULL;
    QTest::newRow("numbered, only output reports")
        << Bytes{0x85, 0x03, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02} << true << 0ULL;
    QTest::newRow("4-byte item data")
        << Bytes{0x75, 0x08, 0x97, 0x03, 0x00, 0x00, 0x00, 0x81, 0x02} << false << 4ULL;
    QTest::newRow("report ID prefix value as item data")
        << Bytes{0x09, 0x85, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02} << false << 3ULL;
    QTest::newRow("long item skipped whole")
        << Bytes{0xFE, 0x03, 0x10, 0x85, 0x75, 0x95, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02} << false
        << 3ULL;
    QTest::newRow("push and pop restore size and count")
        << Bytes{0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x10, 0x95, 0x08, 0x81, 0x02,  // 16 bytes
                 0xB4, 0x81, 0x02}                                                  // 4 bytes
        << false << 21ULL;
    QTest::newRow("push and pop restore the report ID")
        << Bytes{0x75, 0x08, 0x85, 0x01, 0xA4, 0x85, 0x02, 0x95, 0x01, 0x81, 0x02,  // ID 2: 1
                 0xB4, 0x95, 0x03, 0x81, 0x02}                                      // ID 1: 3
        << true << 4ULL;
    QTest::newRow("pop without push ignored")
        << Bytes{0xB4, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02} << false << 3ULL;
    QTest::newRow("truncated short item")
        << Bytes{0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x96, 0x01} << false << 3ULL;
    QTest::newRow("truncated report ID item")
        << Bytes{0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x85} << false << 3ULL;
    QTest::newRow("truncated long item")
        << Bytes{0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xFE, 0x10, 0x00, 0x85, 0x01} << false << 3ULL;
    QTest::newRow("lone long item prefix") << Bytes{0xFE} << false << 0ULL;
    // (2^32-1)^2 bits three times overflows 64 bits: the count saturates instead of wrapping.
    QTest::newRow("sizes too large to count")
        << Bytes{0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF,
                 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02}
        << false << (1ULL << 61) + 1;
}

void ReportDescriptorTest::parses() {
    QFETCH(std::vector<std::uint8_t>, descriptor);
    QFETCH(bool, usesIds);
    QFETCH(qulonglong, largestInput);

    QCOMPARE(board::UsesReportIds(descriptor), usesIds);
    QCOMPARE(static_cast<qulonglong>(board::LargestInputReportLength(descriptor)), largestInput);
}

QTEST_GUILESS_MAIN(ReportDescriptorTest)
#include "report_descriptor_test.moc"
