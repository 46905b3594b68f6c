// SPDX-License-Identifier: Apache-2.0
#include "service/ReplyPipeline.h"
#include "service/Scrambling.h"
#include "servicewire/ScrambledReply.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Checks how a scrambled reply body turns back into JSON, first one step at a time and then as a
// whole. plusDecode takes an offset from each Unicode scalar, unscrambleReplyBody adds UTF-8
// checking, filtering and base64, and decodeReply goes on to parse the envelope. Bodies come from
// scrambleReply when a test needs a genuine reply, and from shifted() when it needs a malformed
// one. The tables of rows fix which input is repaired, which is refused, and with which kind of
// error.
constexpr int kOffset = 3;

// Applies only the shift, not the base64 step, so a row can hand the decoder base64 text that no
// encoder would write, such as "Q===".
QByteArray shifted(QByteArrayView text, int offset = kOffset) {
    return plusEncode(text, offset);
}

} // namespace

class ReplyPipelineTest : public QObject {
    Q_OBJECT

private slots:
    void plusDecodeScalars_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::addRow("shifts letters") << u"DEF"_s << 3 << u"ABC"_s;
        QTest::addRow("below offset unchanged") << u"\u0001\u0002"_s << 3 << u"\u0001\u0002"_s;
        QTest::addRow("zero offset") << u"abc"_s << 0 << u"abc"_s;
        // U+E003 minus 0x800 would be U+D803, a surrogate: it stays as it is.
        QTest::addRow("result would be a surrogate") << u"\uE003"_s << 0x800 << u"\uE003"_s;
        // The character takes two UTF-16 units but is shifted once: 0x1F603 - 3 = 0x1F600. Taking
        // 3 from each unit would damage both halves of the pair.
        QTest::addRow("astral scalar counts once")
            << QString::fromUcs4(U"\U0001F603") << 3 << QString::fromUcs4(U"\U0001F600");
        // 0x10041 - 0x10000 = 0x41, so two UTF-16 units shrink to one and the result is shorter
        // than the input.
        QTest::addRow("astral to BMP") << QString::fromUcs4(U"\U00010041") << 0x10000 << u"A"_s;
    }

    void plusDecodeScalars() {
        QFETCH(QString, input);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        QCOMPARE(plusDecode(input, offset), expected);
    }

    void scrambledTextRoundTrips_data() {
        QTest::addColumn<int>("offset");
        QTest::addRow("small") << 3;
        QTest::addRow("none") << 0;
        // The offset decides how many bytes a digit takes in UTF-8. 'A' is 65, so 200 makes it
        // U+0109 in two bytes, and 70000 makes it U+111B1 in four.
        QTest::addRow("beyond ASCII") << 200;
        QTest::addRow("beyond the BMP") << 70000;
    }

    void scrambledTextRoundTrips() {
        QFETCH(int, offset);
        const QByteArray json = R"({"status":true,"data":"café ✓"})";
        const auto bytes = unscrambleReplyBody(scrambleReply(json, offset), offset);
        QVERIFY2(bytes, bytes ? "" : qPrintable(bytes.error().description));
        QCOMPARE(*bytes, json);
        // The fast path must agree with the scalar-by-scalar definition.
        const QString slow = plusDecode(QString::fromUtf8(scrambleReply(json, offset)), offset);
        QString stripped;
        for (QChar c : slow)
            if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'/' || c == u'=')
                stripped += c;
        QCOMPARE(QByteArray::fromBase64(stripped.toLatin1()), json);
    }

    // Line breaks fall anywhere in a block of digits, within a quad too, one or several to a
    // block, at every width the service might choose.
    void lineBreaksAtAnyWidth_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("lineLength");
        for (int offset : {3, 0}) {
            // Widths that are multiples of four, such as 16, 32 and 64, break only between quads;
            // the others also break inside one. The neighbours of 32 and 64 move the break just
            // before and just after those block sizes.
            for (int width : {1, 2, 3, 5, 15, 16, 30, 31, 32, 33, 34, 63, 64, 65, 76, 77, 0})
                QTest::addRow("offset %d, width %d", offset, width) << offset << width;
        }
    }

    void lineBreaksAtAnyWidth() {
        QFETCH(int, offset);
        QFETCH(int, lineLength);
        QByteArray json = "{\"status\":true,\"data\":\"";
        // The growing numbers keep the text from repeating exactly, so a block lost or swapped
        // shows in the comparison. The JSON comes to 4080 bytes, or 5440 base64 digits, enough for
        // many lines at every width.
        for (int i = 0; i < 300; ++i)
            json += "entry " + QByteArray::number(i * 7919) + ' ';
        json += "\"}";
        const auto bytes = unscrambleReplyBody(scrambleReply(json, offset, lineLength), offset);
        QVERIFY2(bytes, bytes ? "" : qPrintable(bytes.error().description));
        QCOMPARE(*bytes, json);
    }

    void bodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray json = R"({"status":true})";
        const QByteArray base64 = json.toBase64(); // eyJzdGF0dXMiOnRydWV9
        QTest::addRow("plain") << shifted(base64) << true << json;
        // The 20 digits are cut after 5 and after 12, once inside a quad and once between two. The
        // white space is shifted with them, so it is recognisable only after unshifting.
        QTest::addRow("lines and spaces")
            << shifted("  " + base64.left(5) + "\r\n" + base64.mid(5, 7) + "\n \t" +
                       base64.mid(12) + "\n")
            << true << json;
        // '-' and '_' are dropped, not read as '+' and '/'. Read as digits they would make 22
        // instead of 20, and the data would be wrong.
        QTest::addRow("url-safe and foreign characters are stripped")
            << shifted("-_é" + base64 + "~") << true << json;
        // These bytes are added after the shift. Being below the offset of 3 they stay unchanged
        // when unshifted, and the filter then removes them.
        QTest::addRow("control characters below the offset")
            << (QByteArray("\x01\x02") + shifted(base64) + "\x01") << true << json;
        QTest::addRow("empty body gives empty bytes") << QByteArray() << true << QByteArray();
        QTest::addRow("length not a multiple of four")
            << shifted(base64.chopped(1)) << false << QByteArray();
        // The length of eight is a multiple of four, so only the position of the padding can give
        // this one away.
        QTest::addRow("padding in the middle") << shifted("QQ==QUJD") << false << QByteArray();
        // One digit carries six bits, too few for a byte, so at most two padding characters can be
        // valid.
        QTest::addRow("three padding characters") << shifted("Q===") << false << QByteArray();
        QTest::addRow("only padding") << shifted("====") << false << QByteArray();
        QTest::addRow("one padding") << shifted("QUI=") << true << QByteArray("AB");
        QTest::addRow("two padding") << shifted("QQ==") << true << QByteArray("A");
        // 0xC3 opens a two-byte sequence, but 0x28 cannot continue it. A lenient reader would put
        // in a replacement character, the filter would drop it, and the rest would decode; the
        // refusal shows that UTF-8 is checked strictly.
        QTest::addRow("invalid UTF-8") << (shifted(base64) + "\xC3\x28") << false << QByteArray();
        QTest::addRow("overlong UTF-8") << QByteArray("\xC0\xAF") << false << QByteArray();
        QTest::addRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false << QByteArray();
        // These bytes would encode U+110000, the first value past the Unicode range.
        QTest::addRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << QByteArray();
        QTest::addRow("truncated sequence at the end")
            << (shifted(base64) + "\xE2\x82") << false << QByteArray();
    }

    void bodies() {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, expected);
        const auto bytes = unscrambleReplyBody(body, kOffset);
        // Compared before either side is read: the value exists only on success and the error only
        // on failure.
        QCOMPARE(bytes.hasValue(), decodes);
        if (decodes)
            QCOMPARE(*bytes, expected);
        else
            QCOMPARE(bytes.error().kind, ServiceError::Kind::CannotDecodeRawData);
    }

    void wholePipeline_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: decodes, -2: either decoding failure
        // A reply with status false still decodes. The service's own refusal arrives as data, not
        // as a decoding error.
        QTest::addRow("envelope") << scrambleReply(R"({"status":false,"errMsg":"no"})", kOffset)
                                  << -1;
        // Unscrambling accepts an empty body, so it is the JSON parser that has to refuse it.
        QTest::addRow("empty body fails in JSON") << QByteArray() << int(ServiceError::Kind::Json);
        // An unscrambled page goes through the same shift and filter. The row leaves open whether
        // base64 or JSON refuses what remains, as long as one of them does.
        QTest::addRow("html error page")
            << QByteArray("<html><head><title>500 Internal Server Error</title></head></html>")
            << -2;
        // The base64 is valid here, so the failure has to come from the JSON step and carry its
        // kind.
        QTest::addRow("base64 of garbage")
            << shifted(QByteArray("not json at all").toBase64()) << int(ServiceError::Kind::Json);
    }

    void wholePipeline() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        const auto reply = decodeReply<QString>(body, kOffset);
        if (kind == -1) {
            QVERIFY(reply);
            QVERIFY(!reply->isSuccess());
            QCOMPARE(reply->errMsg, std::optional<QString>(u"no"_s));
        } else if (kind == -2) {
            QVERIFY(!reply);
            QVERIFY(reply.error().kind == ServiceError::Kind::CannotDecodeRawData ||
                    reply.error().kind == ServiceError::Kind::Json);
        } else {
            QVERIFY(!reply);
            QCOMPARE(int(reply.error().kind), kind);
        }
    }
};

QTEST_GUILESS_MAIN(ReplyPipelineTest)
#include "tst_replypipeline.moc"
