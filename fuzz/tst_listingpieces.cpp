// SPDX-License-Identifier: Apache-2.0
// Reading a listing in pieces must give the result of reading it whole, and must actually read
// ordinary listings in pieces (otherwise the fast path is silently lost).
#include "service/ReplyPipeline.h"
#include "servicewire/ScrambledReply.h"

#include <QTest>

using namespace quorvel;

namespace {

// Checks that a scrambled JSON listing read piece by piece gives the same ViewAllData as the same
// body decoded whole. The helpers build listing text from numbered entries, scrambleReply() turns
// it into a body, and each body goes through decodeWholeReply(), readListingInPieces() and
// decodeListingReply(), with the whole reading as the reference. Table rows vary the shape and
// syntax; two further tests cover deep nesting and a listing of 30000 entries.
constexpr int kOffset = 3;

// What readListingInPieces() has to do with a row at every piece size tried: return a result,
// return one or none, or return none. MustGiveUp does not say whether the whole reader accepts the
// body; decodeListingReply() has to match that reader either way.
enum Pieces { MustRead, MayRead, MustGiveUp };

// `extra` goes in just before the closing brace, so it has to bring its own leading comma. For i =
// 2 the name is f2 and the size 2000.
QByteArray entry(int i, const QByteArray &extra = {}) {
    return "{\"filename\":\"f" + QByteArray::number(i) +
           "\",\"filesize\":" + QByteArray::number(i * 1000) +
           ",\"modified\":1700000000,\"shared\":false," + "\"isfolder\":false" + extra + '}';
}

QByteArray entries(int count, const QByteArray &separator = ",") {
    QByteArrayList list;
    for (int i = 0; i < count; ++i)
        list += entry(i);
    return list.join(separator);
}

// `around` lands inside the data object, after the files array, and must start with a comma when
// it is not empty.
QByteArray listing(const QByteArray &files, const QByteArray &around = {}) {
    return "{\"status\":true,\"data\":{\"files\":[" + files + "]" + around + "}}";
}

// An entry holding arrays nested `depth` deep in a member the reader does not look at.
QByteArray nestedArrays(int depth) {
    return entry(0, ",\"deep\":" + QByteArray(depth, '[') + QByteArray(depth, ']'));
}

} // namespace

class ListingPiecesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first, then agreesWithWholeReading() once for each row. The int() casts
    // match the declared column type, which the streamed values have to fit.
    void agreesWithWholeReading_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pieces");
        const auto scrambled = [](const QByteArray &json) {
            return scrambleReply(json, kOffset, 76);
        };
        const QByteArray storage = ",\"storage\":{\"used\":5,\"remaining\":7},\"isempty\":false";

        QTest::addRow("flat listing") << scrambled(listing(entries(40), storage)) << int(MustRead);
        QTest::addRow("one line, no breaks")
            << scrambleReply(listing(entries(40)), kOffset, 0) << int(MustRead);
        QTest::addRow("spaces between entries")
            << scrambled(listing(entries(40, " ,\n "), storage)) << int(MustRead);
        QTest::addRow("empty files") << scrambled(listing({}, storage)) << int(MustRead);
        QTest::addRow("one entry") << scrambled(listing(entry(1))) << int(MustRead);
        QTest::addRow("members before files")
            << scrambled("{\"errMsg\":\"x\",\"status\":\"TRUE\",\"token\":\"t\",\"data\":"
                         "{\"storage\":{\"used\":1,\"remaining\":2},\"files\":[" +
                         entries(30) + "]}}")
            << int(MustRead);
        // The name holds UTF-8 sequences of two, three and four bytes, which must come out
        // unchanged wherever the pieces are divided.
        QTest::addRow("unicode names")
            << scrambled(
                   listing(entries(10) + ',' +
                           QByteArray("{\"filename\":\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"
                                      "\",\"filesize\":1,\"modified\":2,\"shared\":true,"
                                      "\"token\":\"t\",\"isfolder\":false}") +
                           ',' + entries(10)))
            << int(MustRead);
        // The text `},{` occurs inside a string here, where dividing the listing would break an
        // entry. Giving up is allowed; a wrong result is not.
        QTest::addRow("names holding the cut pattern")
            << scrambled(listing(entries(3) +
                                 ",{\"filename\":\"a},{b},{c\",\"filesize\":1,"
                                 "\"modified\":2,\"shared\":false,\"isfolder\":false}," +
                                 entries(30)))
            << int(MayRead);
        // The inner files array has its own `},{` sequences, which do not separate entries of the
        // outer one.
        QTest::addRow("nested folders")
            << scrambled(listing(entries(5) + ',' + entry(9, ",\"files\":[" + entries(20) + "]") +
                                 ',' + entries(20)))
            << int(MayRead);
        // A piece's buffer grows past its usual room to hold such an entry, and is later
        // reused for the pieces after it.
        const QByteArray longName = "{\"filename\":\"" + QByteArray(3000, 'n') +
                                    "\",\"filesize\":1,\"modified\":2,\"shared\":false,"
                                    "\"isfolder\":false}";
        QTest::addRow("entries longer than a piece")
            << scrambled(listing(entries(30) + ',' + longName + ',' + entries(30) + ',' + longName +
                                 ',' + entries(30)))
            << int(MustRead);
        QTest::addRow("an array after files")
            << scrambled(listing(entries(20), ",\"more\":[{},{},{}]")) << int(MayRead);

        QTest::addRow("payload as text")
            << scrambled("{\"status\":true,\"data\":\"{\\\"files\\\":[]}\"}") << int(MustGiveUp);
        QTest::addRow("files twice")
            << scrambled(listing(entries(20), ",\"files\":[]")) << int(MustGiveUp);
        QTest::addRow("data twice")
            << scrambled("{\"status\":true,\"data\":{\"files\":[" + entries(20) + "]},\"data\":{}}")
            << int(MustGiveUp);
        QTest::addRow("escaped files key")
            << scrambled("{\"status\":true,\"data\":{\"fil\\u0065s\":[" + entries(20) + "]}}")
            << int(MustGiveUp);
        QTest::addRow("trailing comma") << scrambled(listing(entries(20) + ',')) << int(MustGiveUp);
        QTest::addRow("missing comma")
            << scrambled(listing(entries(10) + ' ' + entries(10))) << int(MustGiveUp);
        QTest::addRow("entry that does not read")
            << scrambled(listing(entries(20) + ',' + entry(99, ",\"shared\":1")))
            << int(MustGiveUp);
        QTest::addRow("status missing")
            << scrambled("{\"data\":{\"files\":[" + entries(20) + "]}}") << int(MustGiveUp);
        QTest::addRow("errMsg a number")
            << scrambled("{\"status\":true,\"errMsg\":5,\"data\":{\"files\":[" + entries(20) +
                         "]}}")
            << int(MustGiveUp);
        QTest::addRow("text after the envelope")
            << scrambled(listing(entries(20)) + "{}") << int(MustGiveUp);
        // The two closing braces are cut before scrambling; the base64 row below cuts the
        // scrambled text instead.
        QTest::addRow("unterminated")
            << scrambled(listing(entries(20)).chopped(2)) << int(MustGiveUp);
        QTest::addRow("body that does not decode")
            << (scrambled(listing(entries(20))) + "\xC3\x28") << int(MustGiveUp);
        QTest::addRow("base64 cut short")
            << scrambled(listing(entries(20))).chopped(3) << int(MustGiveUp);
    }

    void agreesWithWholeReading() {
        QFETCH(QByteArray, body);
        QFETCH(int, pieces);
        const auto whole = decodeWholeReply<ViewAllData>(body, kOffset);
        // entry(0) is 84 characters of JSON, so 64 is less than one entry, while 1 << 20 exceeds
        // every body in the table.
        for (qsizetype pieceSize : {64, 200, 1 << 20}) {
            const auto read = readListingInPieces(body, kOffset, pieceSize);
            if (pieces == MustRead)
                QVERIFY2(read, qPrintable(QString::number(pieceSize)));
            if (pieces == MustGiveUp)
                QVERIFY2(!read, qPrintable(QString::number(pieceSize)));
            if (read) {
                // A body the whole reader refuses must never be accepted in pieces.
                QVERIFY(whole);
                QVERIFY(*read == *whole);
            }
            // Whether or not the pieces gave up, the caller must see the whole reader's outcome,
            // down to the error text.
            const auto pipeline = decodeListingReply(body, kOffset, pieceSize);
            QCOMPARE(pipeline.hasValue(), whole.hasValue());
            if (whole)
                QVERIFY(*pipeline == *whole);
            else
                QCOMPARE(pipeline.error().description, whole.error().description);
        }
    }

    // Entries nest below three levels of the envelope; a piece must not accept a depth that the
    // whole document does not. The range spans the deepest nesting the whole reader accepts.
    void nestingLimitAgrees() {
        // Both flags must end up set; otherwise the depths tried all lie on one side of the limit
        // and the loop proves nothing about it.
        bool sawAccepted = false;
        bool sawRefused = false;
        // Envelope, data, files and the entry itself add four levels, so these depths nest 1016 to
        // 1028 levels in all.
        for (int depth = 1012; depth <= 1024; ++depth) {
            const QByteArray body =
                scrambleReply(listing(entries(3) + ',' + nestedArrays(depth)), kOffset);
            const auto whole = decodeWholeReply<ViewAllData>(body, kOffset);
            const auto read = readListingInPieces(body, kOffset, 64);
            // Giving up is allowed at any depth here; only a result that differs from the whole
            // reading fails.
            if (read) {
                QVERIFY2(whole && *read == *whole, qPrintable(QString::number(depth)));
            }
            QCOMPARE(decodeListingReply(body, kOffset, 64).hasValue(), whole.hasValue());
            (whole ? sawAccepted : sawRefused) = true;
        }
        QVERIFY(sawAccepted && sawRefused);
    }

    void largeListingReadsInPieces() {
        const QByteArray body = scrambleReply(listing(entries(30000)), kOffset);
        // Fails if the threshold is ever raised past this body's size, so the test cannot silently
        // drop below it.
        QVERIFY(body.size() >= kListingInPiecesFrom);
        const auto read = readListingInPieces(body, kOffset, kListingPieceSize);
        QVERIFY(read);
        QCOMPARE(read->data->files->size(), 30000);
        QCOMPARE(read->data->files->at(29999).filename, u"f29999");
        QVERIFY(*read == *decodeWholeReply<ViewAllData>(body, kOffset));
    }
};

QTEST_GUILESS_MAIN(ListingPiecesTest)
#include "tst_listingpieces.moc"
