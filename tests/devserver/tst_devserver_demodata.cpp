// SPDX-License-Identifier: Apache-2.0
// The demo data formats made by hand: the GIF encoder (decoded again by Qt, pixel for pixel), the
// PDF cross-reference table and the ZIP directory.
#include "devserver/DemoDocuments.h"
#include "devserver/DemoImages.h"
#include "devserver/GifWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace quorvel::devserver;
namespace fs = std::filesystem;

namespace {

// Reads four bytes with the lowest first: 50 4b 01 02 becomes 0x02014b50. The cast to quint8 comes
// first because char may be signed, and a byte from 0x80 up would otherwise spread ones over the
// higher bits. The caller must make sure that at + 3 is inside the array.
quint32 le32(const QByteArray &bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

quint32 le16(const QByteArray &bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8;
}

} // namespace

// The tests share no state. Each one builds its data in memory and reads it back by independent
// means: Qt's GIF reader for pictures, and offsets followed by hand for the PDF and ZIP
// structures.
class DevServerDemoDataTest : public QObject {
    Q_OBJECT

private slots:
    void gifDecodesToTheSamePixels_data() {
        QTest::addColumn<QImage>("image");
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(qRgb(200, 10, 30));
        QTest::addRow("one pixel") << one;
        QImage odd(3, 2, QImage::Format_RGB32);
        odd.fill(Qt::white);
        odd.setPixel(1, 1, qRgb(0, 0, 255));
        QTest::addRow("odd size") << odd;
        // Many distinct runs fill the code table more than once, so clear codes and the widening
        // of codes up to 12 bits are all exercised.
        QImage noise(320, 240, QImage::Format_RGB32);
        // The fixed start value and the wrapping unsigned arithmetic give the same picture in
        // every run, so a failure can be repeated.
        quint32 state = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1103515245U + 12345U;
                // The masks keep 3 bits of red, 3 of green and 2 of blue, so at most 8 * 8 * 4 =
                // 256 colours occur, as many as a GIF palette can hold.
                noise.setPixel(
                    x, y,
                    qRgb(int((state >> 16) & 0xE0), int((state >> 8) & 0xE0), int(state & 0xC0)));
            }
        }
        QTest::addRow("noise") << noise;
        QTest::addRow("demo picture") << paintDemoPicture(3);
    }
    void gifDecodesToTheSamePixels() {
        QFETCH(QImage, image);
        QByteArray gif = writeGif(image);
        QVERIFY(gif.startsWith("GIF89a"));
        QBuffer buffer(&gif);
        // The format is named, so no other image plugin can take over the data.
        QImageReader reader(&buffer, "gif");
        const QImage decoded = reader.read();
        QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(decoded.size(), image.size());
        // GIF holds at most 256 colours, so a richer picture cannot come back unchanged. The
        // expected image goes through the same kind of reduction to a palette, and both sides are
        // compared as RGB32 so that the order of the palette does not matter.
        const QImage expected =
            image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::ColorOnly)
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), expected);
    }

    void pdfCrossReferencePointsAtObjects() {
        const QByteArray pdf = demoPdf(u"Title (with) parens"_s, {u"line one"_s, u"line two"_s});
        QVERIFY(pdf.startsWith("%PDF-1."));
        QVERIFY(pdf.endsWith("%%EOF\n"));
        const qsizetype startxref = pdf.lastIndexOf("startxref\n");
        // Skips the 10 characters of "startxref\n"; the line that follows is the byte offset of
        // the table.
        const qsizetype xref = pdf.mid(startxref + 10).split('\n').first().toLongLong();
        QVERIFY(pdf.mid(xref).startsWith("xref\n0 6\n"));
        const QList<QByteArray> rows = pdf.mid(xref).split('\n');
        for (int object = 1; object <= 5; ++object) {
            // Row 0 is "xref", row 1 is "0 6" and row 2 is the free entry for object 0, so object
            // 1 is found in row 3. The first ten characters of a row are the offset.
            const qsizetype at = rows[2 + object].left(10).toLongLong();
            QVERIFY(pdf.mid(at).startsWith(QByteArray::number(object) + " 0 obj"));
        }
        // Parentheses delimit strings in PDF, so those in the title must be escaped.
        QVERIFY(pdf.contains("(Title \\(with\\) parens) Tj"));
    }

    // Walks the archive as an unpacker does: from the end record to the directory, and from each
    // directory entry to its local header. The second file is empty and has a non-ASCII name,
    // whose 13 characters take 14 bytes, so lengths must be counted in UTF-8 bytes.
    void zipDirectoryPointsAtEntries() {
        const QList<QPair<QString, QByteArray>> files{{u"a.txt"_s, "alpha"},
                                                      {u"dossier/é.txt"_s, QByteArray()}};
        const QByteArray zip = demoZip(files);
        // The end record is 22 bytes long when the archive has no comment, so it starts that far
        // from the end.
        const qsizetype end = zip.size() - 22;
        QCOMPARE(le32(zip, end), 0x06054b50U);
        QCOMPARE(le16(zip, end + 10), 2U);
        qsizetype entry = le32(zip, end + 16);
        for (const auto &[name, data] : files) {
            QCOMPARE(le32(zip, entry), 0x02014b50U);
            const quint32 nameLength = le16(zip, entry + 28);
            QCOMPARE(zip.mid(entry + 46, nameLength), name.toUtf8());
            QCOMPARE(le32(zip, entry + 24), quint32(data.size()));
            const qsizetype local = le32(zip, entry + 42);
            QCOMPARE(le32(zip, local), 0x04034b50U);
            QCOMPARE(le32(zip, local + 14), le32(zip, entry + 16)); // the same CRC in both
            // The data follows the 30 byte header and the name directly and is compared as it
            // stands, so the entry has to be stored uncompressed and without an extra field.
            QCOMPARE(zip.mid(local + 30 + nameLength, data.size()), data);
            // The next entry starts after the fixed 46 bytes and the name, 51 bytes on for
            // "a.txt". This holds only while entries have no extra field or comment.
            entry += 46 + nameLength;
        }
        // The archive's first local header starts at 0, so its CRC is at 14. A fixed value is
        // needed because the comparison above would also pass if both copies were wrong in the
        // same way.
        QCOMPARE(le32(demoZip({{u"x"_s, "hello"}}), 14), 0x3610a686U); // CRC-32 of "hello"
    }
};

QTEST_GUILESS_MAIN(DevServerDemoDataTest)
#include "tst_devserver_demodata.moc"
