// HttpReplyReader on replies written out by hand: every framing, the interim replies it skips,
// and the malformed, truncated and oversized ones it must refuse. Each case is fed whole and
// then one byte at a time, so no result depends on where the network happens to cut.
#include "service/HttpReplyReader.h"

#include <QTest>

using namespace quorvel;

// A table drives most of the checks: replies_data() gives the bytes, whether the connection closes
// after them, the body limit and the expected result, and replies() runs each row through read()
// once per way of feeding, with a new reader each time. Completed replies are compared by status
// and body, failed ones by having a failure text and no body. The last test steps one reader by
// hand to see the state after each call. State is declared as a meta-type so that it can be a
// column of the table.
Q_DECLARE_METATYPE(quorvel::HttpReplyReader::State)

namespace {

using State = HttpReplyReader::State;

// Feeds the wire whole or byte by byte, then tells the reader the connection closed if asked.
HttpReplyReader read(const QByteArray &wire, bool byteByByte, bool closed, qint64 maxBody) {
    HttpReplyReader reader(maxBody);
    if (byteByByte) {
        // Stops once the reader has left Reading. For "hiGARBAGE" the loop ends after "hi", so the
        // surplus bytes reach the reader only when the wire is fed whole.
        for (qsizetype i = 0; i < wire.size() && reader.state() == State::Reading; ++i)
            reader.feed(wire.sliced(i, 1));
    } else {
        reader.feed(wire);
    }
    // Called whatever state the feeding ended in, so a failure reached earlier has to outlast
    // finish() for its row to pass.
    if (closed)
        reader.finish();
    return reader;
}

} // namespace

class HttpReplyReaderTest : public QObject {
    Q_OBJECT

private slots:
    void replies_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed"); // the connection closes after the bytes
        QTest::addColumn<qint64>("maxBody");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const qint64 max = HttpReplyReader::kDefaultMaxBodySize;
        const auto ok = State::Complete;
        const auto bad = State::Failed;

        QTest::addRow("content-length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << max << ok
            << 200 << QByteArray("hello");
        QTest::addRow("bytes after the reply are ignored")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiGARBAGE") << false << max
            << ok << 200 << QByteArray("hi");
        // Two liberties at once: the status line ends right after the number, and no space follows
        // the colon.
        QTest::addRow("header names in any case, status without reason")
            << QByteArray("HTTP/1.0 500\r\ncOnTeNt-LeNgTh:3\r\n\r\nerr") << false << max << ok
            << 500 << QByteArray("err");
        // A list of equal values counts as one length, here 2. Differing values are refused, see
        // "conflicting lengths".
        QTest::addRow("repeated equal lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nab") << false << max << ok
            << 200 << QByteArray("ab");
        QTest::addRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                                    << false << max << ok << 200 << QByteArray();
        // A 204 has no body by definition, so the reply is complete at the blank line with neither
        // a length nor a close.
        QTest::addRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << max
                                    << ok << 204 << QByteArray();
        // Sizes are hexadecimal: 4 takes "Wiki" and A, with a space after it, takes the ten bytes
        // "pedia in c". The trailer after the zero chunk must be consumed but stays out of the
        // body.
        QTest::addRow("chunked with extensions and trailers")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4;name=x\r\nWiki\r\nA \r\npedia in c\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << false << max << ok << 200 << QByteArray("Wikipedia in c");
        // Going by the length of 100, the reader would still be waiting when the bytes run out, so
        // Complete shows that the chunks decided.
        QTest::addRow("chunked wins over content-length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
            << false << max << ok << 200 << QByteArray("abc");
        QTest::addRow("body until the connection closes")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end") << true
            << max << ok << 200 << QByteArray("to the end");
        // One interim reply without headers and one with a header; the status reported is that of
        // the final reply, 201.
        QTest::addRow("interim replies are skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n"
                          "HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nz")
            << false << max << ok << 201 << QByteArray("z");

        QTest::addRow("closed before any reply")
            << QByteArray() << true << max << bad << 0 << QByteArray();
        QTest::addRow("closed inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le")
                                                   << true << max << bad << 0 << QByteArray();
        // Five of the ten announced bytes arrived. They must not be handed out as a body.
        QTest::addRow("closed short of the length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort") << true << max
            << bad << 200 << QByteArray();
        // The chunk itself is whole, but only the zero chunk ends a chunked body; a close cannot
        // stand in for it.
        QTest::addRow("closed before the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")
            << true << max << bad << 200 << QByteArray();
        QTest::addRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false << max
                                  << bad << 0 << QByteArray();
        QTest::addRow("HTTP/2 preface")
            << QByteArray("HTTP/2 200\r\n\r\n") << false << max << bad << 0 << QByteArray();
        QTest::addRow("status not three digits")
            << QByteArray("HTTP/1.1 20x OK\r\n\r\n") << false << max << bad << 0 << QByteArray();
        // A 1xx status, yet not skipped like 100 and 102: after it the connection speaks another
        // protocol, so no final HTTP/1.1 reply would follow.
        QTest::addRow("switching protocols")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n") << false
            << max << bad << 0 << QByteArray();
        QTest::addRow("header line without a colon")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\nab") << false << max << bad
            << 0 << QByteArray();
        // A line starting with a space would continue the previous header; it is refused rather
        // than joined to it.
        QTest::addRow("folded header line")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n  continued\r\n\r\n") << false << max << bad
            << 0 << QByteArray();
        QTest::addRow("negative length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << max << bad
            << 0 << QByteArray();
        QTest::addRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")
            << false << max << bad << 0 << QByteArray();
        // Twenty digits, while the largest signed 64-bit value, 9223372036854775807, has nineteen.
        // The number must be refused, not wrapped into some smaller length.
        QTest::addRow("length beyond 63 bits")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n")
            << false << max << bad << 0 << QByteArray();
        QTest::addRow("chunk size not hexadecimal")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n")
            << false << max << bad << 200 << QByteArray();
        // After the two bytes "ab" a CRLF is due, but "XY" comes.
        QTest::addRow("chunk without its CRLF")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n")
            << false << max << bad << 200 << QByteArray();
        // 11 against a limit of 10 fails on the header alone: no body byte is sent and the
        // connection stays open.
        QTest::addRow("announced length over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n") << false << qint64(10)
            << bad << 0 << QByteArray();
        // Each chunk of 6 fits the limit of 10, their sum of 12 does not, so the limit has to
        // count the body as a whole.
        QTest::addRow("chunks over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "6\r\nabcdef\r\n6\r\nghijkl\r\n0\r\n\r\n")
            << false << qint64(10) << bad << 200 << QByteArray();
        QTest::addRow("body to the close over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(11, 'x')) << true << qint64(10)
            << bad << 200 << QByteArray();
        // The header line never ends and the connection stays open, so only the limit on the
        // head's size can stop the reader; without it the state would remain Reading.
        QTest::addRow("endless headers")
            << QByteArray("HTTP/1.1 200 OK\r\nX: " +
                          QByteArray(HttpReplyReader::kMaxHeadSize + 1, 'a'))
            << false << max << bad << 0 << QByteArray();
    }

    void replies() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(qint64, maxBody);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        for (bool byteByByte : {false, true}) {
            const HttpReplyReader reader = read(wire, byteByByte, closed, maxBody);
            const char *how = byteByByte ? "byte by byte" : "whole";
            QVERIFY2(reader.state() == state, how);
            if (state == State::Complete) {
                QVERIFY2(reader.failure().isEmpty(), how);
                QCOMPARE(reader.statusCode(), status);
                QCOMPARE(reader.body(), body);
            } else {
                // Holds also for rows where body bytes had arrived before the failure, so a caller
                // cannot take a partial body for a whole one.
                QVERIFY2(!reader.failure().isEmpty(), how);
                QVERIFY2(reader.body().isEmpty(), how);
            }
        }
    }

    // Until it is told the connection closed, a reply without framing is still arriving.
    void aBodyToTheCloseIsIncompleteUntilTheClose() {
        HttpReplyReader reader;
        // feed() returns the state after the given bytes, and the body is gathered across calls.
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\n\r\npart"), State::Reading);
        QCOMPARE(reader.feed(" two"), State::Reading);
        QCOMPARE(reader.finish(), State::Complete);
        QCOMPARE(reader.body(), QByteArray("part two"));
        // Nothing changes a finished reply.
        QCOMPARE(reader.feed("more"), State::Complete);
        QCOMPARE(reader.body(), QByteArray("part two"));
    }
};

QTEST_GUILESS_MAIN(HttpReplyReaderTest)
#include "tst_httpreplyreader.moc"
