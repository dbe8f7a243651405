// SPDX-License-Identifier: MIT
// The virtual board's reading of the panel's reports, its report descriptor and its
// command line.
#include <QTest>

#include "options.h"
#include "report_decoding.h"
#include "report_descriptor.h"

using namespace virtual_board;

namespace {
// Turns spaced hex text into a byte vector. QByteArray::fromHex skips characters that are not hex
// digits, so the rows can be written "00 fd 00"; an empty string gives an empty vector.
std::vector<std::uint8_t> Bytes(const QByteArray& hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row. The type given to addColumn must match the
// one in QFETCH, so change both together.
class VirtualBoardDecodingTest : public QObject {
    Q_OBJECT
private slots:
    void decodesFields_data();
    void decodesFields();
    void rejectsOtherLengths_data();
    void rejectsOtherLengths();
    void ledRowStartsWithLed0_data();
    void ledRowStartsWithLed0();
    void modeNames();
    void hexIsAsReceived();
    void descriptorDeclaresInputAndOutputLengths_data();
    void descriptorDeclaresInputAndOutputLengths();
    void options_data();
    void options();
    void usbOptions();
    void badOptions_data();
    void badOptions();
};

// Each row is a ten-byte report: a leading zero for the report ID, one byte holding mode and
// speed, four bytes of LED mask, then red, green, blue and intensity.
void VirtualBoardDecodingTest::decodesFields_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("speed");
    QTest::addColumn<uint>("leds");
    QTest::addColumn<QList<int>>("levels");
    QTest::newRow("defaults") << QByteArray("00 00 ff ff ff ff 00 00 00 00") << 0 << 0
                              << 0xFFFFFFFFu << QList<int>{0, 0, 0, 0};
    // 0xfd is 1111 1101 in binary: the low two bits give mode 1 and the upper six give speed 63,
    // the largest value they can hold.
    QTest::newRow("speed 63, sequence 1")
        << QByteArray("00 fd 00 00 00 00 01 02 03 04") << 1 << 63 << 0u << QList<int>{1, 2, 3, 4};
    QTest::newRow("sequence 2, speed 0") << QByteArray("00 02 00 00 00 00 ff 00 ff 00") << 2 << 0
                                         << 0u << QList<int>{255, 0, 255, 0};
    // 0x04 leaves the mode bits at 0 and sets the lowest speed bit, so speed is 1. The mask bytes
    // 01 02 04 80 all differ, so a wrong byte order cannot pass: the first is the lowest, giving
    // 0x80040201.
    QTest::newRow("LED mask little-endian") << QByteArray("00 04 01 02 04 80 00 00 00 c8") << 0 << 1
                                            << 0x80040201u << QList<int>{0, 0, 0, 200};
}

void VirtualBoardDecodingTest::decodesFields() {
    QFETCH(QByteArray, hex);
    QFETCH(int, mode);
    QFETCH(int, speed);
    QFETCH(uint, leds);
    QFETCH(QList<int>, levels);
    const auto report = DecodeReport(Bytes(hex));
    // QVERIFY returns from the slot on failure, so the report is only dereferenced below when it
    // holds a value.
    QVERIFY(report.has_value());
    QCOMPARE(report->mode, mode);
    QCOMPARE(report->speed, speed);
    QCOMPARE(report->led_mask, leds);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    QCOMPARE((QList<int>{report->red, report->green, report->blue, report->intensity}), levels);
}

void VirtualBoardDecodingTest::rejectsOtherLengths_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray();
    // Nine bytes is the same report without its leading zero. Accepting it would shift every field
    // by one byte, so the length has to be exactly ten.
    QTest::newRow("9 bytes, report ID stripped") << QByteArray("00 ff ff ff ff 00 00 00 00");
    QTest::newRow("11 bytes") << QByteArray("00 00 ff ff ff ff 00 00 00 00 00");
}

void VirtualBoardDecodingTest::rejectsOtherLengths() {
    QFETCH(QByteArray, hex);
    QVERIFY(!DecodeReport(Bytes(hex)).has_value());
}

// The row reads left to right from bit 0, the reverse of how a binary number is written, with a
// space after every eight LEDs.
void VirtualBoardDecodingTest::ledRowStartsWithLed0_data() {
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QString>("row");
    QTest::newRow("all lit") << 0xFFFFFFFFu << "######## ######## ######## ########";
    QTest::newRow("LED0 only") << 0x00000001u << "#....... ........ ........ ........";
    QTest::newRow("LED0 cleared") << 0xFFFFFFFEu << ".####### ######## ######## ########";
    // Bit 9 is the second character of the second group and bit 31 the last character of the row,
    // which checks the grouping as well as the direction.
    QTest::newRow("LED9 and LED31") << 0x80000200u << "........ .#...... ........ .......#";
}

void VirtualBoardDecodingTest::ledRowStartsWithLed0() {
    QFETCH(uint, mask);
    QFETCH(QString, row);
    QCOMPARE(QString::fromStdString(LedRow(mask)), row);
}

void VirtualBoardDecodingTest::modeNames() {
    QCOMPARE(QString::fromStdString(ModeName(0)), QString("Manual"));
    QCOMPARE(QString::fromStdString(ModeName(1)), QString("Sequence #1"));
    QCOMPARE(QString::fromStdString(ModeName(2)), QString("Sequence #2"));
    // The two mode bits can also carry 3, which has no mode of its own and must still give a
    // printable name.
    QVERIFY(QString::fromStdString(ModeName(3)).contains("unknown"));
}

// Pins the format: two lowercase digits per byte, padded with a zero, single spaces between bytes
// and none at the end.
void VirtualBoardDecodingTest::hexIsAsReceived() {
    QCOMPARE(QString::fromStdString(HexBytes({0x00, 0x0a, 0xff})), QString("00 0a ff"));
    QCOMPARE(QString::fromStdString(HexBytes({})), QString());
}

void VirtualBoardDecodingTest::descriptorDeclaresInputAndOutputLengths_data() {
    QTest::addColumn<int>("input_length");
    QTest::newRow("1 byte") << 1;
    QTest::newRow("8 bytes") << 8;
    QTest::newRow("64 bytes") << 64;
}

// Walks the short items of the descriptor, collecting the byte count of each main item.
void VirtualBoardDecodingTest::descriptorDeclaresInputAndOutputLengths() {
    QFETCH(int, input_length);
    const std::vector<std::uint8_t> d = BuildReportDescriptor(std::size_t(input_length));
    int report_size = 0, report_count = 0, input_bytes = 0, output_bytes = 0, depth = 0;
    bool report_id = false;
    for (std::size_t i = 0; i < d.size();) {
        // The upper six bits of the prefix byte identify the item; the low two code its data size,
        // where 3 means four bytes.
        const int tag = d[i] & 0xFC;
        const int size = (d[i] & 0x03) == 3 ? 4 : d[i] & 0x03;
        // Checked before the data bytes are read, so a truncated last item fails the test instead
        // of reading past the end.
        QVERIFY(i + 1 + std::size_t(size) <= d.size());
        int value = 0;
        // Item data is little-endian: the bytes 00 FF give 0xFF00.
        for (int b = 0; b < size; ++b) value |= d[i + 1 + std::size_t(b)] << (8 * b);
        if (tag == 0x74) report_size = value;
        if (tag == 0x94) report_count = value;
        if (tag == 0x84) report_id = true;
        // Report size (in bits) and count stay in force until another item replaces them, so each
        // main item uses the latest pair: 8 bits times 9 is 72 bits, or 9 bytes.
        if (tag == 0x80) input_bytes += report_size * report_count / 8;
        if (tag == 0x90) output_bytes += report_size * report_count / 8;
        if (tag == 0xA0) ++depth;
        if (tag == 0xC0) --depth;
        // Steps over the prefix and its data; an item without data still advances by one, so the
        // loop ends.
        i += 1 + std::size_t(size);
    }
    QCOMPARE(input_bytes, input_length);
    // One less than the ten bytes DecodeReport takes: the leading zero is not part of the declared
    // length, as the descriptor has no report ID item.
    QCOMPARE(output_bytes, 9);
    QVERIFY(!report_id);
    QCOMPARE(depth, 0);
    QCOMPARE(d[0], std::uint8_t(0x06));  // a usage page of two bytes: vendor-defined 0xFF00
    // Index 2 exists here: the line above has established a prefix with two data bytes, and the
    // loop checked that they fit.
    QCOMPARE(d[2], std::uint8_t(0xFF));
}

// Vendor and product IDs are read as hex, with or without the 0x prefix. Each row changes one
// setting or two and expects the rest to keep their defaults.
void VirtualBoardDecodingTest::options_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<int>("input_length");
    QTest::addColumn<bool>("script");
    QTest::newRow("defaults") << QStringList{} << 0x1FC9 << 0x0003 << 8 << false;
    QTest::newRow("another product")
        << QStringList{"--pid", "0004"} << 0x1FC9 << 0x0004 << 8 << false;
    QTest::newRow("another vendor, 0x prefix")
        << QStringList{"--vid", "0x1234", "--script"} << 0x1234 << 0x0003 << 8 << true;
    QTest::newRow("input length") << QStringList{"--input-length", "1"} << 0x1FC9 << 0x0003 << 1
                                  << false;
    // Script mode is expected although --script is not given, because --commands implies it.
    QTest::newRow("commands file means script")
        << QStringList{"--commands", "/tmp/fifo"} << 0x1FC9 << 0x0003 << 8 << true;
}

void VirtualBoardDecodingTest::options() {
    QFETCH(QStringList, args);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(int, input_length);
    QFETCH(bool, script);
    std::vector<std::string> argv;
    for (const QString& a : args) argv.push_back(a.toStdString());
    std::string error;
    const auto options = ParseOptions(argv, error);
    // ParseOptions fills error through its reference parameter, so a failing row prints the
    // parser's own reason.
    QVERIFY2(options.has_value(), error.c_str());
    QCOMPARE(int(options->identity.vendor_id), vendor);
    QCOMPARE(int(options->identity.product_id), product);
    QCOMPARE(int(options->identity.input_length), input_length);
    QCOMPARE(options->script, script);
}

// The serial number contains a space to show that an argument is taken whole, not split again.
void VirtualBoardDecodingTest::usbOptions() {
    std::string error;
    const auto options = ParseOptions({"--usb", "--udc", "dummy_udc.1", "--serial", "SN 7",
                                       "--manufacturer", "Maker", "--name", "Board"},
                                      error);
    QVERIFY2(options.has_value(), error.c_str());
    QVERIFY(options->usb);
    QCOMPARE(options->udc, std::string("dummy_udc.1"));
    QCOMPARE(options->identity.serial, std::string("SN 7"));
    QCOMPARE(options->identity.manufacturer, std::string("Maker"));
    QCOMPARE(options->identity.name, std::string("Board"));
    // Without arguments the USB transport is off.
    QVERIFY(!ParseOptions({}, error)->usb);
}

void VirtualBoardDecodingTest::badOptions_data() {
    QTest::addColumn<QStringList>("args");
    // IDs are hex, so 10000 is 65536, one more than 16 bits can hold.
    QTest::newRow("ID too large") << QStringList{"--vid", "10000"};
    QTest::newRow("ID not hex") << QStringList{"--pid", "zz"};
    QTest::newRow("negative ID") << QStringList{"--pid", "-1"};
    QTest::newRow("input length 0") << QStringList{"--input-length", "0"};
    QTest::newRow("input length 256") << QStringList{"--input-length", "256"};
    QTest::newRow("missing value") << QStringList{"--name"};
    QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    // --udc names a USB device controller and so needs --usb, while the next row combines two
    // transports that exclude each other.
    QTest::newRow("controller without --usb") << QStringList{"--udc", "dummy_udc.0"};
    QTest::newRow("uhid and USB at once") << QStringList{"--usb", "--uhid", "/dev/uhid"};
    QTest::newRow("stray argument") << QStringList{"plug"};
}

void VirtualBoardDecodingTest::badOptions() {
    QFETCH(QStringList, args);
    std::vector<std::string> argv;
    for (const QString& a : args) argv.push_back(a.toStdString());
    std::string error;
    QVERIFY(!ParseOptions(argv, error).has_value());
    // A refusal must come with a message as well as an empty result.
    QVERIFY(!error.empty());
}

// No application object is created, as none of these tests needs an event loop.
QTEST_APPLESS_MAIN(VirtualBoardDecodingTest)
#include "virtual_board_decoding_test.moc"
