// SPDX-License-Identifier: Apache-2.0
#include "service/SharedFileName.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;
// The optional columns keep "no header at all" (an empty optional) apart from a header that is
// present but yields an empty name; the two cases have rows of their own.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Appends the piece whole, so repeating a folder emoji 100 times gives 200 UTF-16 units but 400
// UTF-8 bytes. A count of zero gives empty text.
QString repeated(const QString &piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// Pins down two functions with tables: Qt Test runs each check once per row that its "_data"
// partner adds. The first table feeds an optional suggested name, an optional Content-Disposition
// header and a MIME type to sharedFileName; the second feeds single names to safeFileName. The
// tables overlap on purpose: header names have to come out cleaned as well, so a change to the
// cleaning rules can break rows in both.
class DownloadFileNameTest : public QObject {
    Q_OBJECT

private slots:
    void nameFromReplyHeaders_data() {
        QTest::addColumn<OptionalText>("suggested");
        QTest::addColumn<OptionalText>("disposition");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("expected");

        const OptionalText none;
        QTest::addRow("quoted name with extension")
            << none << OptionalText(u"attachment; filename=\"report.pdf\""_s)
            << u"application/pdf"_s << u"report.pdf"_s;
        // text/plain would add ".txt", as it does for "notes" below, but "archive.v2" already has
        // a dot and comes back as it is.
        QTest::addRow("a dot keeps the MIME extension away")
            << none << OptionalText(u"attachment; filename=\"archive.v2\""_s) << u"text/plain"_s
            << u"archive.v2"_s;
        QTest::addRow("unquoted name without dot gains the MIME extension")
            << none << OptionalText(u"attachment; filename=notes"_s) << u"text/plain"_s
            << u"notes.txt"_s;
        QTest::addRow("MIME type in any letter case")
            << none << OptionalText(u"attachment; filename=notes"_s) << u"Text/Plain"_s
            << u"notes.txt"_s;
        QTest::addRow("a type without extension adds none")
            << none << OptionalText(u"attachment; filename=notes"_s)
            << u"application/octet-stream"_s << u"notes"_s;
        QTest::addRow("an unknown type adds none")
            << none << OptionalText(u"attachment; filename=notes"_s) << u"x-made/up"_s
            << u"notes"_s;
        // The name is what follows "filename=", quotes removed, with no stop at the semicolon.
        // "filename*=" does not contain the text "filename=", so it does not end the name either.
        QTest::addRow("extended parameter after the name stays in it")
            << none
            << OptionalText(u"attachment; filename=\"a.txt\"; filename*=UTF-8''b%C3%A9.txt"_s)
            << u"text/plain"_s << u"a.txt; filename*=UTF-8''b%C3%A9.txt"_s;
        QTest::addRow("other parameters after the name stay in it")
            << none << OptionalText(u"attachment; filename=a.txt; size=10"_s) << QString()
            << u"a.txt; size=10"_s;
        // Cut at each "filename=", the header gives an empty piece, then "first.txt" with its
        // semicolon and a space, then "second.txt". The middle piece is used; trimming takes the
        // space but leaves the semicolon.
        QTest::addRow("only the piece up to the second filename=")
            << none << OptionalText(u"filename=\"first.txt\"; filename=\"second.txt\""_s)
            << QString() << u"first.txt;"_s;
        // Because of the asterisk the text "filename=" is never found, so the default name is used
        // and gains ".pdf" from the type.
        QTest::addRow("extended form alone names no file")
            << none << OptionalText(u"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"_s)
            << u"application/pdf"_s << u"Shared File.pdf"_s;
        QTest::addRow("key is case-sensitive")
            << none << OptionalText(u"attachment; FILENAME=x.txt"_s) << QString()
            << u"Shared File"_s;
        QTest::addRow("no percent-decoding, no plus to space")
            << none << OptionalText(u"attachment; filename=caf%C3%A9+menu.txt"_s) << QString()
            << u"caf%C3%A9+menu.txt"_s;
        QTest::addRow("quotes anywhere removed")
            << none << OptionalText(u"attachment; filename=\"my \"best\" photo.jpg\""_s)
            << QString() << u"my best photo.jpg"_s;
        // Trimming must cover the no-break (U+00A0), ideographic (U+3000) and thin (U+2009)
        // spaces, not just the ASCII space and tab.
        QTest::addRow("space separators and tabs trimmed")
            << none << OptionalText(u"attachment; filename= \t\u00A0\"x.txt\"\u3000\u2009 "_s)
            << QString() << u"x.txt"_s;
        // Carriage return and line feed survive the trimming and become one underscore each, hence
        // two. QString::trimmed() would drop both and fail this row.
        QTest::addRow("line break not trimmed, then made safe")
            << none << OptionalText(u"attachment; filename=x.txt\r\n"_s) << QString()
            << u"x.txt__"_s;
        // A pair of quotes with nothing inside counts as no name, so the suggestion is used just
        // as if the header were absent.
        QTest::addRow("empty name falls back to the suggested one")
            << OptionalText(u"from-url.bin"_s) << OptionalText(u"attachment; filename=\"\""_s)
            << QString() << u"from-url.bin"_s;
        QTest::addRow("no header: suggested name with MIME extension")
            << OptionalText(u"photo"_s) << none << u"image/jpeg"_s << u"photo.jpg"_s;
        QTest::addRow("no header, no suggestion: Shared File with MIME extension")
            << none << none << u"image/png"_s << u"Shared File.png"_s;
        QTest::addRow("no header, no suggestion, no type")
            << none << none << QString() << u"Shared File"_s;
        QTest::addRow("header wins over the suggested name")
            << OptionalText(u"from-url.bin"_s) << OptionalText(u"inline; filename=real.csv"_s)
            << u"text/csv"_s << u"real.csv"_s;
        // The MIME extension is added to a suggested name too, when that name has no dot.
        QTest::addRow("header without filename keeps the suggestion")
            << OptionalText(u"from-url"_s) << OptionalText(u"inline"_s) << u"application/zip"_s
            << u"from-url.zip"_s;
        // Both slashes become underscores and the two leading dots go, which leaves "_.._.bashrc".
        // The inner dots may stay, since without a separator they no longer climb directories.
        QTest::addRow("path in the header becomes a bare name")
            << none << OptionalText(u"attachment; filename=\"../../.bashrc\""_s) << QString()
            << u"_.._.bashrc"_s;
    }

    void nameFromReplyHeaders() {
        QFETCH(OptionalText, suggested);
        QFETCH(OptionalText, disposition);
        QFETCH(QString, mimeType);
        QFETCH(QString, expected);
        QCOMPARE(sharedFileName(suggested, disposition, mimeType), expected);
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::addRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::addRow("letters of any script")
            << u"Ça été 日本語 📁.txt"_s << u"Ça été 日本語 📁.txt"_s;
        QTest::addRow("slash") << u"a/b.txt"_s << u"a_b.txt"_s;
        QTest::addRow("backslash") << u"a\\b.txt"_s << u"a_b.txt"_s;
        QTest::addRow("climbing out") << u"../../etc/passwd"_s << u"_.._etc_passwd"_s;
        // One character from each range and the last C1 code, U+009F: each is replaced by a single
        // underscore, not deleted, so neighbouring letters never join up.
        QTest::addRow("C0, DEL and C1 controls")
            << u"a\u0001b\u007Fc\u0085d\u009F.txt"_s << u"a_b_c_d_.txt"_s;
        // The _s literal knows its length, so the NUL stays inside the string instead of ending it
        // after "a".
        QTest::addRow("NUL") << QString(u"a\0b.txt"_s) << u"a_b.txt"_s;
        // U+202E makes the text after it display backwards: "fdp.exe" would look like "exe.pdf",
        // hiding the real extension from the user.
        QTest::addRow("right-to-left override")
            << u"invoice\u202Efdp.exe"_s << u"invoice_fdp.exe"_s;
        QTest::addRow("embeddings and pop") << u"\u202Ax\u202By\u202Cz.txt"_s << u"_x_y_z.txt"_s;
        QTest::addRow("isolates") << u"\u2066a\u2067b\u2068c\u2069.txt"_s << u"_a_b_c_.txt"_s;
        QTest::addRow("direction marks") << u"a\u200Eb\u200F.txt"_s << u"a_b_.txt"_s;
        // Dots and spaces alternate at both ends, so they have to be stripped as one set; removing
        // first the dots and then the spaces would stop too early.
        QTest::addRow("leading and trailing dots and spaces")
            << u" . .hidden name. . "_s << u"hidden name"_s;
        QTest::addRow("trailing dots after the extension") << u"report.pdf..."_s << u"report.pdf"_s;
        QTest::addRow("inner dots and spaces stay") << u"a . b..c.txt"_s << u"a . b..c.txt"_s;
        QTest::addRow("empty") << QString() << u"Shared File"_s;
        QTest::addRow("only dots") << u"..."_s << u"Shared File"_s;
        QTest::addRow("only spaces") << u"   "_s << u"Shared File"_s;

        // 251 letters and the 4 bytes of ".txt" make exactly 255, the longest name that may pass
        // unchanged.
        const QString exactly255 = repeated(u"a"_s, 251) + u".txt"_s;
        QTest::addRow("255 bytes untouched") << exactly255 << exactly255;
        QTest::addRow("long ASCII cut keeping the extension")
            << repeated(u"a"_s, 300) + u".txt"_s << repeated(u"a"_s, 251) + u".txt"_s;
        // ".pdf" leaves 251 bytes for the stem. 125 two-byte letters take 250; one more would need
        // 252, so the result is 254 bytes long, not 255.
        QTest::addRow("two-byte letters cut at a letter")
            << repeated(u"é"_s, 200) + u".pdf"_s << repeated(u"é"_s, 125) + u".pdf"_s;
        // Each emoji is 4 bytes in UTF-8 and two QChars. 62 of them take 248 of the 251 bytes
        // left; a cut by QChar could leave half a pair behind.
        QTest::addRow("surrogate pairs never split")
            << repeated(u"📁"_s, 100) + u".png"_s << repeated(u"📁"_s, 62) + u".png"_s;
        // The 251 bytes for the stem would hold the 250 letters and the space. The space is
        // dropped after the cut, leaving 254 bytes.
        QTest::addRow("cut leaves no trailing space before the extension")
            << repeated(u"a"_s, 250) + u" bcdefgh.txt"_s << repeated(u"a"_s, 250) + u".txt"_s;
        // What follows the dot is 300 bytes and cannot fit, so the name is cut as plain text: 2
        // bytes for "a." and 253 for the rest.
        QTest::addRow("an overlong extension is not kept")
            << u"a."_s + repeated(u"b"_s, 300) << u"a."_s + repeated(u"b"_s, 253);
        QTest::addRow("long name without extension")
            << repeated(u"x"_s, 400) << repeated(u"x"_s, 255);
    }

    void safeFileName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The namespace is required: inside this class the bare name means the test slot, which
        // takes no argument.
        const QString safe = quorvel::safeFileName(name);
        QCOMPARE(safe, expected);
        // The limit counts UTF-8 bytes, as common file systems do, not characters: 125 accented
        // letters with ".pdf" are 129 characters but 254 bytes.
        QVERIFY(safe.toUtf8().size() <= 255);
        // Safe names are a fixed point: a name offered twice does not change.
        QCOMPARE(quorvel::safeFileName(safe), safe);
    }
};

QTEST_GUILESS_MAIN(DownloadFileNameTest)
#include "tst_downloadfilename.moc"
