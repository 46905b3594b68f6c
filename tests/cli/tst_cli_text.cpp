// SPDX-License-Identifier: Apache-2.0
// The CLI's small rules: terminal escaping, the next free name, help spellings.
#include "cli/CommandLine.h"
#include "cli/LocalSink.h"
#include "cli/NextFreeName.h"
#include "cli/TerminalText.h"
#include "service/FormEncoding.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace quorvel::cli;

// Data-driven checks of small text rules, followed by one test of LocalSink on a real folder. Qt
// Test runs each slot once per row of the _data slot with the same name, and the rows carry both
// input and expected result, so a new case is usually just a new row. The escaping, naming, help
// and query tests are calls on values in memory. The last test plays a download by hand in the
// order open, write, commit, and creates a competing file between the last two steps.
class CliTextTest : public QObject {
    Q_OBJECT

private slots:
    void terminalSafeEscapesWhatATerminalActsOn_data();
    void terminalSafeEscapesWhatATerminalActsOn();
    void nextFreeNameCountsFromOne_data();
    void nextFreeNameCountsFromOne();
    void everyHelpSpellingIsSeen_data();
    void everyHelpSpellingIsSeen();
    void queryTextSurvivesAUrl_data();
    void queryTextSurvivesAUrl();
    void fileThatAppearsMidDownload_data();
    void fileThatAppearsMidDownload();
};

void CliTextTest::terminalSafeEscapesWhatATerminalActsOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addRow("plain text is untouched")
        << u"Photos 2024/é 日本.jpg"_s << u"Photos 2024/é 日本.jpg"_s;
    QTest::addRow("ESC") << u"a\x1b[2Jb"_s << u"a\\x1B[2Jb"_s;
    // The _s literal knows its length, so the NUL in the middle does not cut the text short and b
    // and BEL are still tested.
    QTest::addRow("NUL and BEL") << QString(u"a\0b\x07"_s) << u"a\\x00b\\x07"_s;
    QTest::addRow("line break and tab") << u"a\nb\tc"_s << u"a\\x0Ab\\x09c"_s;
    QTest::addRow("DEL") << u"a\x7f"_s << u"a\\x7F"_s;
    QTest::addRow("C1 CSI and NEL") << u"\u009b\u0085"_s << u"\\x9B\\x85"_s;
    // U+00A0 comes directly after the last C1 control, U+009F, so this row pins the upper end of
    // the escaped range.
    QTest::addRow("no-break space is text") << u"a\u00a0b"_s << u"a\u00a0b"_s;
    QTest::addRow("right-to-left override") << u"a\u202Eb"_s << u"a\\u202Eb"_s;
    QTest::addRow("isolates and marks")
        << u"\u2066\u2069\u200E\u200F\u061C"_s << u"\\u2066\\u2069\\u200E\\u200F\\u061C"_s;
}

void CliTextTest::terminalSafeEscapesWhatATerminalActsOn() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(terminalSafe(text), shown);
}

void CliTextTest::nextFreeNameCountsFromOne_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("free");
    QTest::addRow("free name kept") << u"a.txt"_s << QStringList{u"b.txt"_s} << u"a.txt"_s;
    QTest::addRow("first") << u"a.txt"_s << QStringList{u"a.txt"_s} << u"a (1).txt"_s;
    QTest::addRow("second") << u"a.txt"_s << QStringList{u"a.txt"_s, u"a (1).txt"_s}
                            << u"a (2).txt"_s;
    // The lowest unused number wins, not one past the highest: with (2) taken and (1) free, the
    // answer is (1).
    QTest::addRow("a gap is filled")
        << u"a.txt"_s << QStringList{u"a.txt"_s, u"a (2).txt"_s} << u"a (1).txt"_s;
    QTest::addRow("no extension") << u"Shared File"_s << QStringList{u"Shared File"_s}
                                  << u"Shared File (1)"_s;
    // A leading dot does not start an extension; if it did, the result would be " (1).profile",
    // with nothing before the number.
    QTest::addRow("dot file") << u".profile"_s << QStringList{u".profile"_s} << u".profile (1)"_s;
    QTest::addRow("last dot") << u"a.tar.gz"_s << QStringList{u"a.tar.gz"_s} << u"a.tar (1).gz"_s;
}

void CliTextTest::nextFreeNameCountsFromOne() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, free);
    // nextFreeName learns what is taken only through the predicate, so a set of names can stand in
    // for a folder.
    const QSet<QString> names(taken.cbegin(), taken.cend());
    QCOMPARE(nextFreeName(name, [&names](const QString &n) { return names.contains(n); }), free);
}

void CliTextTest::everyHelpSpellingIsSeen_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    // Each spelling comes after a command and its operand, so help has to be noticed late in the
    // line and not just as the first word.
    for (const QString &spelling : {u"--help"_s, u"-h"_s, u"--help-all"_s, u"-help"_s,
                                    u"-help-all"_s, u"-?"_s, u"--help=x"_s})
        QTest::addRow("%s", qPrintable(spelling))
            << QStringList{u"quorvel-cli"_s, u"rm"_s, u"Scratch"_s, spelling} << true;
    QTest::addRow("after --, a name")
        << QStringList{u"quorvel-cli"_s, u"rm"_s, u"--"_s, u"-h"_s} << false;
    QTest::addRow("standard input")
        << QStringList{u"quorvel-cli"_s, u"put"_s, u"-"_s, u"x"_s} << false;
    // --api-root takes the next argument as its value, so this -help is consumed before it can
    // count as a request.
    QTest::addRow("a setting's value")
        << QStringList{u"quorvel-cli"_s, u"--api-root"_s, u"-help"_s, u"ls"_s} << false;
    QTest::addRow("other options")
        << QStringList{u"quorvel-cli"_s, u"ls"_s, u"--json"_s, u"-q"_s} << false;
}

void CliTextTest::everyHelpSpellingIsSeen() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QCOMPARE(asksForHelp(arguments), help);
}

void CliTextTest::queryTextSurvivesAUrl_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addRow("plain") << u"token"_s << u"AbC123"_s;
    QTest::addRow("separators in the value") << u"token"_s << u"a&b=c;d#e?f+g h"_s;
    // The percent sign itself has to be encoded as %25. Sent as it stands, 100%41%2F would be read
    // back as 100A/.
    QTest::addRow("percent signs") << u"filename"_s << u"100%41%2F"_s;
    QTest::addRow("non-ASCII") << u"dir"_s << u"Ünï 日本/語"_s;
    QTest::addRow("a name that needs encoding") << u"a b&c"_s << u"x"_s;
}

void CliTextTest::queryTextSurvivesAUrl() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QUrl url(u"https://127.0.0.1/api/shareFile.php"_s);
    // Strict mode makes the URL invalid if formQuery leaves a forbidden character in, where
    // tolerant parsing would quietly repair it and hide the mistake.
    url.setQuery(quorvel::formQuery({{name, value}, {u"other"_s, u"1"_s}}), QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    // What a server reads back: the query text decoded, '+' as a space.
    const QMap<QString, QString> read = [&url] {
        QMap<QString, QString> fields;
        // The query is split while still encoded, so a & inside a value is still %26 here and
        // cannot be taken for a separator.
        for (const QString &pair : url.query(QUrl::FullyEncoded).split(u'&')) {
            const auto decode = [](QString text) {
                // Plus signs turn into spaces before the percent decoding; the other way round, a
                // %2B would become + and then wrongly a space.
                return QUrl::fromPercentEncoding(text.replace(u'+', u' ').toLatin1());
            };
            fields.insert(decode(pair.section(u'=', 0, 0)), decode(pair.section(u'=', 1)));
        }
        return fields;
    }();
    QCOMPARE(read.value(name), value);
    // The second field shows that nothing in the first value ended its field early or ran on into
    // the next one.
    QCOMPARE(read.value(u"other"_s), u"1"_s);
}

void CliTextTest::fileThatAppearsMidDownload_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("landedIn");
    QTest::addColumn<QByteArray>("leftThere");
    using Mode = LocalTarget::Mode;
    // The mode travels through the table as an int and is cast back to the enum when the sink is
    // built.
    QTest::addRow("a name the user typed is replaced")
        << int(Mode::Replace) << true << u"a.txt"_s << QByteArray("downloaded");
    // landedIn stays empty because it is not looked at when the commit is refused.
    QTest::addRow("--no-clobber refuses at the last moment too")
        << int(Mode::NoClobber) << false << QString() << QByteArray("appeared");
    QTest::addRow("a name the service chose moves aside")
        << int(Mode::FreeName) << true << u"a (1).txt"_s << QByteArray("appeared");
}

void CliTextTest::fileThatAppearsMidDownload() {
    QFETCH(int, mode);
    QFETCH(bool, committed);
    QFETCH(QString, landedIn);
    QFETCH(QByteArray, leftThere);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"a.txt"_s);
    LocalSink sink({LocalTarget::Mode(mode), path});
    QVERIFY(sink.open());
    QVERIFY(sink.write("downloaded", 10));
    // Another program takes the name while the bytes are still coming.
    QFile other(path);
    // The name was still free at open() and write(), so only a check made during commit() can
    // notice this file.
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("appeared");
    other.close();

    QCOMPARE(sink.commit(), committed);
    // In these rows a commit fails only because the name is taken, and the sink must report that
    // as the reason.
    QCOMPARE(sink.refusedExisting(), !committed);
    QFile left(path);
    QVERIFY(left.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), leftThere);
    // The list is in name order, and "a (1).txt" comes before "a.txt" because a space sorts before
    // a dot.
    const QStringList expected = committed && landedIn != u"a.txt"_s
                                     ? QStringList{u"a (1).txt"_s, u"a.txt"_s}
                                     : QStringList{u"a.txt"_s};
    // No temporary file stays behind either way.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    if (committed)
        QCOMPARE(sink.path(), folder.filePath(landedIn));
}

QTEST_GUILESS_MAIN(CliTextTest)
#include "tst_cli_text.moc"
