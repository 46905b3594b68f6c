// SPDX-License-Identifier: Apache-2.0
#include "service/ReplyPipeline.h"
#include "service/Scrambling.h"
#include "servicewire/ScrambledReply.h"

#include <QFile>
#include <QTest>

using namespace quorvel;

// The service's encoder and the client's decoder are separate code; both answer to the same
// fixed vectors, written from the encoding rule alone, so a fault shared by the pair still shows.
class ReplyVectorsTest : public QObject {
    Q_OBJECT

    struct Vector {
        QByteArray name;
        // Set for rows whose body the encoder must reproduce exactly; the remaining rows are for
        // decoding only.
        bool encoderToo = false;
        int offset = 0;
        int lineLength = 0;
        QByteArray json;
        // The scrambled reply as raw bytes, the encoder's expected output and the decoder's input.
        QByteArray body;
    };

    // Reads one vector per line from a tab-separated file, passing over empty lines and those
    // starting with '#'. An unreadable file or a malformed line ends the whole run through qFatal,
    // so a damaged file cannot quietly reduce the set of vectors.
    static QList<Vector> vectors() {
        QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/reply-vectors.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        QList<Vector> out;
        while (!file.atEnd()) {
            // Takes off the line feed, which the last line of the file must have as well.
            const QByteArray line = file.readLine().chopped(1);
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            // split() keeps empty fields, so a vector with empty JSON or an empty body still
            // counts six.
            if (fields.size() != 6)
                qFatal("malformed vector line: %s", line.constData());
            // JSON and body are stored as base64 because they may hold tabs and line breaks, which
            // would otherwise split the row.
            out.append({fields[0], fields[1] == "both", fields[2].toInt(), fields[3].toInt(),
                        QByteArray::fromBase64(fields[4]), QByteArray::fromBase64(fields[5])});
        }
        return out;
    }

    // Fills the table for all three tests. With encoderRowsOnly set, rows not marked "both" are
    // left out.
    static void addRows(bool encoderRowsOnly) {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("body");
        const QList<Vector> all = vectors();
        // Without this check, a file holding nothing but remarks would leave the tests with no
        // vectors to compare.
        QVERIFY2(!all.isEmpty(), "no vectors read");
        for (const Vector &v : all) {
            if (!encoderRowsOnly || v.encoderToo)
                QTest::addRow("%s", v.name.constData())
                    << v.offset << v.lineLength << v.json << v.body;
        }
    }

private Q_SLOTS:
    void serviceEncoderWritesTheVector_data() { addRows(true); }
    void serviceEncoderWritesTheVector() {
        QFETCH(int, offset);
        QFETCH(int, lineLength);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, body);
        // Compared byte for byte, so the position of each line break counts too, not just the
        // decoded content.
        QCOMPARE(scrambleReply(json, offset, lineLength), body);
    }

    void clientDecoderReadsTheVector_data() { addRows(false); }
    void clientDecoderReadsTheVector() {
        QFETCH(int, offset);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, body);
        const auto bytes = unscrambleReplyBody(body, offset);
        QVERIFY(bytes.hasValue());
        // Built from pointer and size, so a zero byte in the data does not cut the comparison
        // short.
        QCOMPARE(QByteArray(bytes->constData(), bytes->size()), json);
    }

    // The slow scalar-by-scalar form of the unscrambling agrees with the fast one on the vectors.
    void scalarUnscramblingAgrees_data() { addRows(false); }
    void scalarUnscramblingAgrees() {
        QFETCH(int, offset);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, body);
        // fromUtf8() turns invalid bytes into replacement characters instead of failing, so this
        // form suits only vectors that are meant to decode.
        QString text = plusDecode(QString::fromUtf8(body), offset);
        QByteArray base64;
        for (QChar c : std::as_const(text)) {
            if (c.isLetterOrNumber() && c.unicode() < 128)
                base64 += char(c.unicode());
            else if (c == u'+' || c == u'/' || c == u'=')
                base64 += char(c.unicode());
        }
        // The filter has already removed line breaks and foreign characters, so the digits arrive
        // here as one unbroken run.
        QCOMPARE(QByteArray::fromBase64(base64), json);
    }
};

QTEST_GUILESS_MAIN(ReplyVectorsTest)
#include "tst_replyvectors.moc"
