// SPDX-License-Identifier: Apache-2.0
#include "model/JsonReader.h"
#include "model/TextBlocks.h"

#include <QTest>

#include <vector>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// A listing whose entries are named `names`, written as JSON text with `escaped` in place of
// each name's text when given.
QByteArray listingJson(const QList<QByteArray> &names) {
    QByteArray json = R"({"status":true,"data":{"files":[)";
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i)
            json += ',';
        json += R"({"filename":")" + names[i] +
                R"(","filesize":1,"modified":2,"shared":true,"token":"t)" + QByteArray::number(i) +
                R"(","isfolder":false})";
    }
    return json + "]}}";
}

} // namespace

class TextBlocksTest : public QObject {
    Q_OBJECT

private slots:
    void convertsAsFromUtf8_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("short ASCII") << QByteArray("a.txt");
        QTest::addRow("16 ASCII") << QByteArray("0123456789abcdef");
        QTest::addRow("17 ASCII") << QByteArray("0123456789abcdefg");
        QTest::addRow("33 ASCII") << QByteArray("0123456789abcdef0123456789abcdef!");
        QTest::addRow("two-byte first") << QByteArray("\xc3\xa9t\xc3\xa9 0123456789abcdef");
        QTest::addRow("three-byte at 15") << QByteArray("0123456789abcde\xe2\x80\x93 x");
        QTest::addRow("three-byte at 16") << QByteArray("0123456789abcdef\xe2\x80\x93");
        QTest::addRow("four-byte at 14") << QByteArray("0123456789abcd\xf0\x9f\x99\x82yz");
        QTest::addRow("report name") << QByteArray("Document 42 \xe2\x80\x93 quarterly report.pdf");
        QTest::addRow("CJK") << QByteArray("\xe6\x9d\xb1\xe4\xba\xac.txt");
        QTest::addRow("null inside") << QByteArray("a\0b", 3);
        QTest::addRow("leading BOM") << QByteArray("\xef\xbb\xbf"
                                                   "bom.txt");
        QTest::addRow("last BMP unit") << QByteArray("\xef\xbf\xbf");
        QTest::addRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf");
        // A surrogate written as three bytes is not valid UTF-8: QString's own replacement
        // must be what comes out, not the surrogate.
        QTest::addRow("surrogate code point") << QByteArray("x\xed\xa0\x80y");
    }

    void convertsAsFromUtf8() {
        QFETCH(QByteArray, utf8);
        const QString expected = QString::fromUtf8(utf8);
        TextBlocks blocks;
        const QString text = blocks.text(std::string_view(utf8.constData(), size_t(utf8.size())));
        QCOMPARE(text, expected);
        QCOMPARE(text.size(), expected.size());
        // Code that hands utf16() to C interfaces relies on the terminating null.
        QCOMPARE(text.utf16()[text.size()], u'\0');
    }

    // Texts cut from one block stay independent values: each may be changed, appended to or
    // outlive the blocks, and its neighbours keep their text.
    void textsStayIndependent() {
        QStringList expected;
        QStringList texts;
        {
            TextBlocks blocks(100);
            // Past the first small block and several full ones, with a long text between them.
            for (int i = 0; i < 5000; ++i) {
                QByteArray utf8 = "name \xc3\xa9 " + QByteArray::number(i);
                if (i == 2500)
                    utf8 = QByteArray(TextBlocks::kLongText + 1, 'L');
                expected.append(QString::fromUtf8(utf8));
                texts.append(blocks.text(std::string_view(utf8.constData(), size_t(utf8.size()))));
            }
        }
        QCOMPARE(texts, expected);
        texts[10] += u" (copy)"_s;
        texts[11][0] = u'N';
        texts[12].prepend(u"x"_s);
        QCOMPARE(texts[10], expected[10] + u" (copy)"_s);
        QCOMPARE(texts[9], expected[9]);
        QCOMPARE(texts[11], u"N"_s + expected[11].mid(1));
        QCOMPARE(texts[13], expected[13]);
        // The last text of a block, alone once the others are gone, grows in place safely.
        QString survivor = texts[4999];
        texts.clear();
        survivor += QString(200, u'z');
        QCOMPARE(survivor, expected[4999] + QString(200, u'z'));
    }

    // Names read from a listing, whole or in pieces, are the texts their JSON spells.
    void listingNamesRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << QByteArray("report.pdf") << u"report.pdf"_s;
        QTest::addRow("escaped accent")
            << QByteArray(R"(caf\u00e9 0123456789abcdef)") << u"café 0123456789abcdef"_s;
        QTest::addRow("escaped dash") << QByteArray(R"(Q1 \u2013 Q2)") << u"Q1 – Q2"_s;
        QTest::addRow("escaped pair") << QByteArray(R"(smile \ud83d\ude42)") << u"smile 🙂"_s;
        QTest::addRow("escaped quote and slash")
            << QByteArray(R"(a \"b\" \\ c\/d)") << u"a \"b\" \\ c/d"_s;
        QTest::addRow("raw UTF-8")
            << QByteArray("\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x99\x82") << u"東京 🙂"_s;
        QTest::addRow("empty") << QByteArray() << QString();
    }

    void listingNamesRead() {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QList<QByteArray> names;
        for (int i = 0; i < 50; ++i)
            names.append(i % 2 ? "n" + QByteArray::number(i) : json);
        const QByteArray text = listingJson(names);
        const auto whole = readApiResponse<ViewAllData>(text);
        QVERIFY(whole && whole->data && whole->data->files);
        QCOMPARE(whole->data->files->size(), 50);
        QCOMPARE(whole->data->files->at(0).filename, name);
        QCOMPARE(whole->data->files->at(48).filename, name);
        QCOMPARE(whole->data->files->at(49).filename, u"n49"_s);
        QCOMPARE(whole->data->files->at(49).token, std::optional<QString>(u"t49"_s));

        // The piece reader, given the array alone with room past its end.
        const qsizetype begin = text.indexOf('[');
        const qsizetype end = text.lastIndexOf(']');
        QByteArray piece = text.mid(begin, end - begin + 1);
        piece.reserve(piece.size() + jsonPadding());
        std::vector<FileInfo> entries;
        QVERIFY(readFileInfoPiece(piece.constData(), piece.size(), [&](qsizetype count) {
            entries.resize(size_t(count));
            return entries.data();
        }));
        QCOMPARE(entries.size(), size_t(50));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(entries[size_t(i)], whole->data->files->at(i));
    }
};

QTEST_GUILESS_MAIN(TextBlocksTest)
#include "tst_textblocks.moc"
