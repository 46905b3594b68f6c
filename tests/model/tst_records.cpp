// SPDX-License-Identifier: Apache-2.0
#include "model/JsonReader.h"

#include <QSet>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using quorvel::testing::J;

namespace {

// Checks how readRecord turns JSON into FileInfo, DirectoryNode and StorageInfo values: which
// inputs are refused, how exactly numbers and text survive, and how the resulting values compare
// and hash. Most FileInfo cases start from one complete entry and append overriding keys, so they
// rely on the reader letting the last of two equal keys win. For example, appending 'shared':1
// leaves an earlier valid shared in the text, yet the record must fail. The last tests feed very
// deep, truncated or very large input, which has to end in an error or a full read.
QByteArray entry(const QByteArray &overrides = {}) {
    // A complete entry; later keys in `overrides` replace earlier ones.
    QByteArray json = J("{'filename':'a.txt','filesize':2048,'modified':1700000000,"
                        "'shared':false,'isfolder':false");
    // The comma goes in only when something follows it; a trailing comma would make the plain
    // entry invalid JSON.
    if (!overrides.isEmpty())
        json += ',' + overrides;
    return json + '}';
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Types are not converted: 1 is no boolean and '2048' is no number. A null is accepted for the
    // optional token but not for the required filesize.
    void fileInfoReads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");

        QTest::addRow("minimal entry") << entry() << true;
        QTest::addRow("token null is absent") << entry(J("'token':null")) << true;
        QTest::addRow("unknown keys ignored") << entry(J("'colour':'red','x':{'y':[1]}")) << true;
        QTest::addRow("shared as 1") << entry(J("'shared':1")) << false;
        QTest::addRow("isfolder as text") << entry(J("'isfolder':'true'")) << false;
        QTest::addRow("filesize as text") << entry(J("'filesize':'2048'")) << false;
        QTest::addRow("filesize fractional") << entry(J("'filesize':12.5")) << false;
        QTest::addRow("filesize true") << entry(J("'filesize':true")) << false;
        // A number written as a double is accepted when its value is whole, so 12.0 reads while
        // 12.5 above does not.
        QTest::addRow("filesize whole double") << entry(J("'filesize':12.0")) << true;
        QTest::addRow("filesize exponent") << entry(J("'filesize':1e3")) << true;
        // One more than the largest qint64; it must be refused, not wrapped round to a negative
        // size.
        QTest::addRow("filesize past 64 bits")
            << entry(J("'filesize':9223372036854775808")) << false;
        // 9.3e18 is whole but above 2^63, about 9.22e18. Converting such a double to qint64 is
        // undefined, so the range has to be checked first.
        QTest::addRow("filesize 2^63 as double") << entry(J("'filesize':9.3e18")) << false;
        QTest::addRow("filesize null") << entry(J("'filesize':null")) << false;
        QTest::addRow("filename number") << entry(J("'filename':5")) << false;
        QTest::addRow("token number") << entry(J("'token':5")) << false;
        QTest::addRow("folder_shared text") << entry(J("'folder_shared':'yes'")) << false;
        QTest::addRow("nested files read") << entry(J("'files':[") + entry() + "]") << true;
        // The first nested entry is good and the second is not; one bad element fails the outer
        // record too, so no partial list comes back.
        QTest::addRow("nested bad element fails")
            << entry(J("'files':[") + entry() + ',' + entry(J("'shared':0")) + "]") << false;
        QTest::addRow("files not an array") << entry(J("'files':{}")) << false;
        QTest::addRow("missing modified")
            << QByteArray(J("{'filename':'a','filesize':1,'shared':false,'isfolder':false}"))
            << false;
        QTest::addRow("key case matters")
            << QByteArray(J("{'FileName':'a','filesize':1,'modified':1,'shared':false,"
                            "'isfolder':false}"))
            << false;
        QTest::addRow("array at top") << QByteArray("[]") << false;
        QTest::addRow("scalar at top") << QByteArray("42") << false;
        // C3 opens a two-byte sequence, but 28 is not a continuation byte.
        QTest::addRow("invalid UTF-8 in a string")
            << entry(QByteArray(J("'token':'")) + "\xC3\x28" + '"') << false;
        // Dropping three bytes leaves the text ending in fal, with the object still open.
        QTest::addRow("truncated document") << entry().chopped(3) << false;
    }

    void fileInfoReads() {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        const auto read = readRecord<FileInfo>(json);
        QCOMPARE(read.hasValue(), reads);
        if (!read)
            QVERIFY(!read.error().description.isEmpty());
    }

    void integersReadExactly_data() {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<qint64>("expected");
        // This is 2^53 + 1, which a double cannot hold; a reader going through double would return
        // 9007199254740992.
        QTest::addRow("beyond doubles") << QByteArray("9007199254740993") << 9007199254740993LL;
        QTest::addRow("largest") << QByteArray("9223372036854775807")
                                 << std::numeric_limits<qint64>::max();
        // Without its sign this number is one too large for qint64, so a reader that parses the
        // digits first and negates afterwards would refuse or overflow it.
        QTest::addRow("smallest") << QByteArray("-9223372036854775808")
                                  << std::numeric_limits<qint64>::min();
        QTest::addRow("whole double") << QByteArray("12.0") << 12LL;
        QTest::addRow("exponent") << QByteArray("1e3") << 1000LL;
        QTest::addRow("negative zero") << QByteArray("-0") << 0LL;
    }

    void integersReadExactly() {
        QFETCH(QByteArray, literal);
        QFETCH(qint64, expected);
        const auto read = readRecord<FileInfo>(entry(J("'filesize':") + literal));
        // The message is picked with a conditional so that error() is asked for only when the read
        // failed.
        QVERIFY2(read.hasValue(), read ? "" : qPrintable(read.error().description));
        QCOMPARE(read->filesize, expected);
    }

    void optionalFieldsAbsentWhenMissing() {
        const auto read = readRecord<FileInfo>(entry());
        QVERIFY(read);
        QCOMPARE(read->filename, u"a.txt");
        QCOMPARE(read->filesize, 2048);
        QVERIFY(!read->token);
        QVERIFY(!read->folder_shared);
        QVERIFY(!read->files);
    }

    void textKeepsEscapesAndUnicode() {
        const auto read = readRecord<FileInfo>(entry(J("'filename':'caf\\u00e9 \\'x\\' 😀'")));
        QVERIFY(read);
        QCOMPARE(read->filename, QStringLiteral("café \"x\" 😀"));
    }

    void equalityCoversEveryField() {
        const FileInfo a = *readRecord<FileInfo>(entry());
        const FileInfo modified = *readRecord<FileInfo>(entry(J("'modified':1")));
        QVERIFY(a != modified);
        // Records that differ only in modified share an id, so equal ids do not mean equal
        // records.
        QCOMPARE(a.id(), modified.id());

        // A files array that is present but empty differs from one that is absent.
        const FileInfo withEmptyFiles = *readRecord<FileInfo>(entry(J("'files':[]")));
        QVERIFY(a != withEmptyFiles);
        QCOMPARE(qHash(a), qHash(*readRecord<FileInfo>(entry())));

        // Four values go in, but the second a equals the first, so three remain. This needs
        // equality and qHash to agree.
        QSet<FileInfo> set{a, modified, withEmptyFiles, a};
        QCOMPARE(set.size(), 3);
        QCOMPARE(a.transferRepresentation(), u"a.txt");
    }

    void directoryNodes() {
        const auto bare = readRecord<DirectoryNode>(J("{'name':'rootDir'}"));
        const auto empty = readRecord<DirectoryNode>(J("{'name':'rootDir','subdirs':[]}"));
        QVERIFY(bare && empty);
        QVERIFY(!bare->subdirs);
        QVERIFY(empty->subdirs && empty->subdirs->isEmpty());
        QVERIFY(*bare != *empty);
        // Unequal values may share a hash in general, so this asks for more than a QSet needs: the
        // hash must tell absent subdirs from empty ones.
        QVERIFY(qHash(*bare) != qHash(*empty));

        const auto nested = readRecord<DirectoryNode>(
            J("{'name':'rootDir','subdirs':[{'name':'A','subdirs':[{'name':'B'}]}]}"));
        QVERIFY(nested);
        QCOMPARE(nested->subdirs->at(0).subdirs->at(0).name, u"B");

        // A bad name one level down fails the whole tree, and a folder without a name is refused
        // even when subdirs is valid.
        QVERIFY(!readRecord<DirectoryNode>(J("{'name':'r','subdirs':[{'name':1}]}")));
        QVERIFY(!readRecord<DirectoryNode>(J("{'subdirs':[]}")));
    }

    void storage() {
        QVERIFY(!readRecord<StorageInfo>(J("{'used':1}")));
        const auto zero = readRecord<StorageInfo>(J("{'used':0,'remaining':0}"));
        QVERIFY(zero);
        QCOMPARE(zero->capacity(), 0);
        const auto big = readRecord<StorageInfo>(J("{'used':9007199254740993,'remaining':7}"));
        QVERIFY(big);
        // 9007199254740993 + 7. Had used been rounded through a double to 9007199254740992, the
        // integer sum would be one short.
        QCOMPARE(big->capacity(), 9007199254741000LL);
    }

    void hostileInputFailsCleanly_data() {
        QTest::addColumn<QByteArray>("json");
        QByteArray deep;
        constexpr int levels = 100000;
        for (int i = 0; i < levels; ++i)
            deep += J("{'filename':'d','filesize':0,'modified':0,'shared':false,"
                      "'isfolder':true,'files':[");
        // Each level is closed by ]}, and the innermost files array is empty, so the text is
        // well-formed JSON. What is tested is depth: recursion without a limit could exhaust the
        // stack.
        deep += QByteArray(levels, ']').replace("]", "]}");
        QTest::addRow("files nested 100000 levels") << deep;

        QByteArray nodes;
        for (int i = 0; i < levels; ++i)
            nodes += J("{'name':'n','subdirs':[");
        for (int i = 0; i < levels; ++i)
            nodes += "]}";
        QTest::addRow("folders nested 100000 levels") << nodes;
        QTest::addRow("deep arrays") << QByteArray(levels, '[') + QByteArray(levels, ']');
        // 8 MiB of text with neither a closing quote nor a closing brace.
        QTest::addRow("unterminated huge string")
            << QByteArray(J("{'filename':'")) + QByteArray(8 << 20, 'x');
        // A high surrogate without its low half is no valid character, even though the escape
        // itself is well spelled.
        QTest::addRow("lone surrogate escape") << entry(J("'filename':'\\ud800'"));
        QTest::addRow("empty") << QByteArray();
        // Unlike the row before, this input has a length, 64 bytes, but holds no JSON.
        QTest::addRow("NUL bytes") << QByteArray(64, '\0');
    }

    void hostileInputFailsCleanly() {
        QFETCH(QByteArray, json);
        // Every input goes to all three readers, and none may accept it. Rows built for one type
        // also lack keys the others require, so the matching reader is the one really put to the
        // test.
        QVERIFY(!readRecord<FileInfo>(json));
        QVERIFY(!readRecord<DirectoryNode>(json));
        QVERIFY(!readApiResponse<ViewAllData>(json));
    }

    void hugeStringReads() {
        const QByteArray name(16 << 20, 'n');
        const auto read = readRecord<FileInfo>(entry(J("'filename':'") + name + '"'));
        QVERIFY(read);
        // The name is ASCII, so its 16 MiB of bytes must become the same number of UTF-16 units.
        QCOMPARE(read->filename.size(), name.size());
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
