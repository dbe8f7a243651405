// SPDX-License-Identifier: MIT
// The protocol's lines: what each request reads as, and how a byte stream is cut into lines.
#include <QtTest>

#include "endpoint/panel_protocol.h"

using endpoint::LineSplitter;
using endpoint::Request;

class ProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("error_code");
        const int bad = int(Request::Kind::Bad);
        QTest::newRow("hello") << QByteArray("HELLO 1") << int(Request::Kind::Hello)
                               << QByteArray();
        QTest::newRow("hello 2") << QByteArray("HELLO 2") << int(Request::Kind::Hello)
                                 << QByteArray();
        QTest::newRow("hello bare") << QByteArray("HELLO") << bad << QByteArray("bad-request");
        QTest::newRow("hello word") << QByteArray("HELLO one") << bad << QByteArray("bad-request");
        QTest::newRow("hello trailing")
            << QByteArray("HELLO 1x") << bad << QByteArray("bad-request");
        QTest::newRow("write") << QByteArray("WRITE 0000ffffffffc8000000")
                               << int(Request::Kind::Write) << QByteArray();
        QTest::newRow("write upper") << QByteArray("WRITE 0000FFFFFFFFC8000000")
                                     << int(Request::Kind::Write) << QByteArray();
        QTest::newRow("write short")
            << QByteArray("WRITE 0000ffffffffc80000") << bad << QByteArray("bad-request");
        QTest::newRow("write long")
            << QByteArray("WRITE 0000ffffffffc800000000") << bad << QByteArray("bad-request");
        QTest::newRow("write odd")
            << QByteArray("WRITE 0000ffffffffc8000000f") << bad << QByteArray("bad-request");
        QTest::newRow("write not hex")
            << QByteArray("WRITE 0000ffffffffc80000zz") << bad << QByteArray("bad-request");
        QTest::newRow("write spaced") << QByteArray("WRITE 00 00 ff ff ff ff c8 00 00 00") << bad
                                      << QByteArray("bad-request");
        QTest::newRow("write bare") << QByteArray("WRITE") << bad << QByteArray("bad-request");
        QTest::newRow("raise") << QByteArray("RAISE") << int(Request::Kind::Raise) << QByteArray();
        QTest::newRow("raise token")
            << QByteArray("RAISE abc_123") << int(Request::Kind::Raise) << QByteArray();
        QTest::newRow("raise two") << QByteArray("RAISE a b") << bad << QByteArray("bad-request");
        QTest::newRow("watch") << QByteArray("WATCH") << int(Request::Kind::Watch) << QByteArray();
        QTest::newRow("watch more") << QByteArray("WATCH x") << bad << QByteArray("bad-request");
        QTest::newRow("watch space") << QByteArray("WATCH ") << bad << QByteArray("bad-request");
        QTest::newRow("lower case") << QByteArray("hello 1") << bad << QByteArray("unknown");
        QTest::newRow("empty") << QByteArray("") << bad << QByteArray("unknown");
        QTest::newRow("garbage") << QByteArray("\x01\x02zz") << bad << QByteArray("bad-request");
        QTest::newRow("tab") << QByteArray("HELLO\t1") << bad << QByteArray("bad-request");
    }
    void requests() {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QByteArray, error_code);
        const Request request = endpoint::ParseRequest(line.toStdString());
        QCOMPARE(int(request.kind), kind);
        if (!error_code.isEmpty()) {
            QVERIFY2(request.error.starts_with(error_code.toStdString() + ' '),
                     request.error.c_str());
        }
    }

    void request_values() {
        const Request write = endpoint::ParseRequest("WRITE 0001fEffffffc8000a7f");
        const board::ControlReport::Bytes expected{0x00, 0x01, 0xFE, 0xFF, 0xFF,
                                                   0xFF, 0xC8, 0x00, 0x0A, 0x7F};
        QVERIFY(write.report == expected);
        QCOMPARE(endpoint::ParseRequest("HELLO 1").version, 1);
        QCOMPARE(endpoint::ParseRequest("RAISE tok-en").token, std::string("tok-en"));
        // What the client sends reads back as it was meant.
        const std::string line = endpoint::WriteLine(expected);
        QVERIFY(endpoint::ParseRequest(line.substr(0, line.size() - 1)).report == expected);
    }

    void answers() {
        const std::uint8_t report[] = {0x00, 0x01, 0xAB};
        QCOMPARE(endpoint::InputLine(report, 3), std::string("INPUT 0001AB\n"));
        QCOMPARE(endpoint::OkLine(), std::string("OK\n"));
        // A text from elsewhere never breaks the line.
        const std::string err =
            endpoint::ErrLine("refused", std::string("a\nb") + std::string(400, 'x'));
        QCOMPARE(err.find('\n'), err.size() - 1);
        QVERIFY(err.size() <= endpoint::kMaxLine);
        QVERIFY(err.starts_with("ERR refused a?b"));
    }

    void splitting() {
        LineSplitter splitter;
        std::vector<LineSplitter::Line> lines;
        // A line in pieces, and two in one piece.
        splitter.Feed("HEL", 3, lines);
        QVERIFY(lines.empty());
        splitter.Feed("LO 1\nWATCH\nRAI", 14, lines);
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].text, std::string("HELLO 1"));
        QCOMPARE(lines[1].text, std::string("WATCH"));
        QCOMPARE(splitter.Pending(), std::size_t(3));
        splitter.Feed("SE\n", 3, lines);
        QCOMPARE(lines.back().text, std::string("RAISE"));
        QVERIFY(!lines.back().bad);
    }

    void oversized_line() {
        LineSplitter splitter;
        std::vector<LineSplitter::Line> lines;
        const std::string longest(endpoint::kMaxLine - 1, 'A');
        splitter.Feed(longest.data(), longest.size(), lines);
        splitter.Feed("\n", 1, lines);
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(!lines[0].bad);
        lines.clear();
        // One byte more: one bad line however long it goes on, and the buffer stays small.
        const std::string chunk(100000, 'A');
        for (int i = 0; i < 10; ++i) {
            splitter.Feed(chunk.data(), chunk.size(), lines);
            QVERIFY(splitter.Pending() < endpoint::kMaxLine);
        }
        splitter.Feed("\nWATCH\n", 7, lines);
        QCOMPARE(lines.size(), std::size_t(2));
        QVERIFY(lines[0].bad);
        QVERIFY(lines[0].text.starts_with("too-long "));
        QCOMPARE(lines[1].text, std::string("WATCH"));
        QVERIFY(!lines[1].bad);
    }

    void unprintable_bytes() {
        LineSplitter splitter;
        std::vector<LineSplitter::Line> lines;
        const char data[] = {'W', 'A', '\0', 'T', '\r', '\n', 'W', 'A', 'T', 'C', 'H', '\r', '\n'};
        splitter.Feed(data, sizeof data, lines);
        QCOMPARE(lines.size(), std::size_t(2));
        QVERIFY(lines[0].bad);
        QVERIFY(lines[1].bad);  // CR LF is not the protocol's line end
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "protocol_test.moc"
