// SPDX-License-Identifier: Apache-2.0
// The rules that keep an upload from replacing an entry of the drive unasked: which names clash,
// what "Keep Both" names a file, what merges, what is refused, and which folders must be listed
// before the question can be put. Cases are written compactly:
//   a listing  "dir:name,name/,..."  (a trailing "/" marks a folder; "dir:!why" a failed listing)
//   a planned entry  "dir|name" or "dir|name/"  (just "name" for the root)
//   an outcome  "upload NAME", "replace NAME", "merge NAME", "skip NAME", "fail NAME"
#include "transfers/UploadConflicts.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Both strings show the same letter but hold different code units, one against two, and QString's
// == compares code units. The cases that use them pin down that names are matched exactly, with no
// Unicode normalization.
const QString kComposedE = u"\u00e9"_s;    // é as one code point
const QString kDecomposedE = u"e\u0301"_s; // e and a combining acute accent

// Builds the map a resolver starts from, keyed by folder path with the empty string for the root.
// Each text needs its colon: without one indexOf() gives -1, and left(-1) and mid(0) both return
// the whole text, making it the folder and its own entry at once.
FolderListings listings(const QStringList &texts) {
    FolderListings out;
    for (const QString &text : texts) {
        // The first colon splits, so a failure reason may contain further colons but a folder path
        // may not.
        const qsizetype colon = text.indexOf(u':');
        const QString dir = text.left(colon);
        const QString rest = text.mid(colon + 1);
        // A failed listing is stored under the same key as a good one, with the reason text in
        // place of the entries. ":!timed out" becomes the root with "timed out".
        if (rest.startsWith(u'!')) {
            out.insert(dir, rest.mid(1));
            continue;
        }
        QList<ListedEntry> entries;
        // Skipping empty parts lets ":" mean a root known to be empty. Otherwise splitting the
        // empty rest would give one entry with an empty name. An empty listing also differs from
        // no listing at all, which makes the resolver refuse.
        for (const QString &name : rest.split(u',', Qt::SkipEmptyParts)) {
            const bool folder = name.endsWith(u'/');
            entries.append({folder ? name.chopped(1) : name, folder});
        }
        out.insert(dir, entries);
    }
    return out;
}

// Keeps the order of the texts, which matters: questions are identified by position in this list,
// and in the cases below a planned folder comes before its contents.
QList<PlannedUpload> plan(const QStringList &texts) {
    QList<PlannedUpload> out;
    for (const QString &text : texts) {
        const qsizetype bar = text.indexOf(u'|');
        // The check for a missing bar is needed because left(-1) returns the whole text, not an
        // empty one. The name needs no such check, since mid(-1 + 1) is the whole text, as wanted.
        const QString dir = bar < 0 ? QString() : text.left(bar);
        QString name = text.mid(bar + 1);
        const bool folder = name.endsWith(u'/');
        if (folder)
            name.chop(1);
        // The running index keeps local paths distinct when a batch repeats a name: two "a.txt"
        // become /local/0/a.txt and /local/1/a.txt. The files are not created here.
        out.append({u"/local/"_s + QString::number(out.size()) + u'/' + name, dir, name, folder});
    }
    return out;
}

// Any letter other than R or K counts as Skip, so a mistyped answer in a row shows up as an
// unexpected skip.
ConflictChoice choice(const QString &letter) {
    if (letter == u"R")
        return ConflictChoice::Replace;
    if (letter == u"K")
        return ConflictChoice::KeepBoth;
    return ConflictChoice::Skip;
}

// Puts a resolved entry into the compact form the rows expect. The name is the one after
// resolution, so Keep Both reads "upload a (1).txt". The folder is left out, so equal names in
// different folders read alike and only their order tells them apart.
QString outcome(const ResolvedUpload &entry) {
    switch (entry.action) {
    case ResolvedUpload::Action::Upload:
        return (entry.replaces ? u"replace "_s : u"upload "_s) + entry.name;
    case ResolvedUpload::Action::Merge:
        return u"merge "_s + entry.name;
    case ResolvedUpload::Action::Skip:
        return u"skip "_s + entry.name;
    case ResolvedUpload::Action::Fail:
        return u"fail "_s + entry.name;
    }
    // Reached only if the action is none of the four above; the empty text matches no expected
    // outcome, so the row fails.
    return {};
}

} // namespace

// Qt Test runs each slot once per row of its _data partner. The naming functions are checked first
// on their own, then the resolver with all its listings given up front, and last the way it works
// out which listings it still lacks. Everything runs on in-memory lists, so each row builds its
// own resolver and shares no state with the others.
class UploadConflictsTest : public QObject {
    Q_OBJECT

private slots:
    // The number goes before the last dot: "archive.tar.gz" splits into "archive.tar" and ".gz".
    // Folders and names whose only dot comes first get it at the end.
    void numberedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::addRow("first try") << u"a.txt"_s << false << 1 << u"a (1).txt"_s;
        QTest::addRow("second try") << u"a.txt"_s << false << 2 << u"a (2).txt"_s;
        QTest::addRow("tenth try") << u"a.txt"_s << false << 10 << u"a (10).txt"_s;
        QTest::addRow("only the last extension")
            << u"archive.tar.gz"_s << false << 1 << u"archive.tar (1).gz"_s;
        QTest::addRow("no extension") << u"README"_s << false << 1 << u"README (1)"_s;
        // Splitting at this dot would leave nothing before the number and give " (1).bashrc".
        QTest::addRow("a leading dot is no extension")
            << u".bashrc"_s << false << 1 << u".bashrc (1)"_s;
        QTest::addRow("a trailing dot") << u"a."_s << false << 1 << u"a (1)."_s;
        QTest::addRow("spaces kept") << u"my notes.md"_s << false << 1 << u"my notes (1).md"_s;
        // Treated like a file, this name would become "v1 (1).2".
        QTest::addRow("a folder has no extension") << u"v1.2"_s << true << 1 << u"v1.2 (1)"_s;
    }
    void numberedNames() {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(numberedName(name, n, isFolder), expected);
    }

    // Numbers are tried from 1 upwards until one is not taken. The plain name is never the result,
    // even when it is free, as the row with the gap shows: "a.txt" is not taken there, yet the
    // answer is "a (2).txt".
    void nextFreeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::addRow("nothing numbered yet")
            << u"a.txt"_s << QStringList{u"a.txt"_s} << u"a (1).txt"_s;
        QTest::addRow("the first is taken")
            << u"a.txt"_s << QStringList{u"a.txt"_s, u"a (1).txt"_s} << u"a (2).txt"_s;
        QTest::addRow("a gap is used")
            << u"a.txt"_s << QStringList{u"a (1).txt"_s, u"a (3).txt"_s} << u"a (2).txt"_s;
        QTest::addRow("letter case is a different name")
            << u"a.txt"_s << QStringList{u"A (1).txt"_s} << u"a (1).txt"_s;
        QTest::addRow("another Unicode form is a different name")
            << (kDecomposedE + u".txt"_s) << QStringList{kComposedE + u" (1).txt"_s}
            << (kDecomposedE + u" (1).txt"_s);
        QTest::addRow("same Unicode form is taken")
            << (kComposedE + u".txt"_s) << QStringList{kComposedE + u" (1).txt"_s}
            << (kComposedE + u" (2).txt"_s);
    }
    void nextFreeNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(nextFreeName(name, false, QSet<QString>(taken.begin(), taken.end())), expected);
    }

    // Answers are used up in order, one per question, while the conflict count is what the
    // resolver reports before the first answer. Expected outcomes follow the plan's order, one for
    // each planned entry, including those that were never asked about.
    void resolvesABatch_data() {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("planned");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QStringList>("expected");

        QTest::addRow("a free name goes up unasked")
            << QStringList{u":b.txt"_s} << QStringList{u"a.txt"_s} << QStringList{} << 0
            << QStringList{u"upload a.txt"_s};
        QTest::addRow("replace") << QStringList{u":a.txt"_s} << QStringList{u"a.txt"_s}
                                 << QStringList{u"R"_s} << 1 << QStringList{u"replace a.txt"_s};
        QTest::addRow("keep both")
            << QStringList{u":a.txt"_s} << QStringList{u"a.txt"_s} << QStringList{u"K"_s} << 1
            << QStringList{u"upload a (1).txt"_s};
        QTest::addRow("keep both after an earlier keep both")
            << QStringList{u":a.txt,a (1).txt"_s} << QStringList{u"a.txt"_s} << QStringList{u"K"_s}
            << 1 << QStringList{u"upload a (2).txt"_s};
        // Files and folders share one set of names, so a folder called "a (1).txt" blocks that
        // number just as a file would.
        QTest::addRow("keep both passes a folder of the numbered name")
            << QStringList{u":a.txt,a (1).txt/"_s} << QStringList{u"a.txt"_s} << QStringList{u"K"_s}
            << 1 << QStringList{u"upload a (2).txt"_s};
        QTest::addRow("skip") << QStringList{u":a.txt"_s} << QStringList{u"a.txt"_s}
                              << QStringList{u"S"_s} << 1 << QStringList{u"skip a.txt"_s};
        // Both entries clash with the listed a.txt. The first answer claims "a (1).txt", so the
        // second must see that claim as well as the listing and move on to 2.
        QTest::addRow("keep both twice in one batch counts the batch's own names")
            << QStringList{u":a.txt"_s} << QStringList{u"a.txt"_s, u"a.txt"_s}
            << QStringList{u"K"_s, u"K"_s} << 2
            << QStringList{u"upload a (1).txt"_s, u"upload a (2).txt"_s};
        // The root is known to be empty, so the first a.txt goes up unasked and claims the name;
        // the second then clashes with the batch itself.
        QTest::addRow("a name twice in a batch asks the second time")
            << QStringList{u":"_s} << QStringList{u"a.txt"_s, u"a.txt"_s} << QStringList{u"K"_s}
            << 1 << QStringList{u"upload a.txt"_s, u"upload a (1).txt"_s};
        QTest::addRow("batch of five with two taken")
            << QStringList{u":b.txt,d.txt,x/"_s}
            << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s, u"e.txt"_s}
            << QStringList{u"S"_s, u"R"_s} << 2
            << QStringList{u"upload a.txt"_s, u"skip b.txt"_s, u"upload c.txt"_s,
                           u"replace d.txt"_s, u"upload e.txt"_s};
        QTest::addRow("a file never replaces a folder")
            << QStringList{u":Docs/"_s} << QStringList{u"Docs"_s} << QStringList{} << 0
            << QStringList{u"fail Docs"_s};
        // The refusal passes down: a.txt has no folder to go into once Docs is refused.
        QTest::addRow("a folder never replaces a file, nor do its files go anywhere")
            << QStringList{u":Docs"_s} << QStringList{u"Docs/"_s, u"Docs|a.txt"_s} << QStringList{}
            << 0 << QStringList{u"fail Docs"_s, u"fail a.txt"_s};
        // The folder itself raises no question. Only a.txt and b.txt clash inside it, so R goes to
        // a.txt and K to b.txt, with the free c.txt between them using up no answer.
        QTest::addRow("a folder onto a folder merges and asks per file")
            << QStringList{u":Docs/"_s, u"Docs:a.txt,b.txt"_s}
            << QStringList{u"Docs/"_s, u"Docs|a.txt"_s, u"Docs|c.txt"_s, u"Docs|b.txt"_s}
            << QStringList{u"R"_s, u"K"_s} << 2
            << QStringList{u"merge Docs"_s, u"replace a.txt"_s, u"upload c.txt"_s,
                           u"upload b (1).txt"_s};
        QTest::addRow("a merged folder's name is not free for a file after it")
            << QStringList{u":Docs/"_s, u"Docs:"_s} << QStringList{u"Docs/"_s, u"Docs"_s}
            << QStringList{} << 0 << QStringList{u"merge Docs"_s, u"fail Docs"_s};
        // Docs is absent from the root's listing, so it will be created and starts out empty. Its
        // missing listing is therefore no reason to refuse, and the same holds for Sub inside it.
        // The a.txt in the root is in another folder and does not clash.
        QTest::addRow("the files of a new folder never ask")
            << QStringList{u":a.txt"_s}
            << QStringList{u"Docs/"_s, u"Docs|a.txt"_s, u"Docs|Sub/"_s, u"Docs/Sub|a.txt"_s}
            << QStringList{} << 0
            << QStringList{u"upload Docs"_s, u"upload a.txt"_s, u"upload Sub"_s, u"upload a.txt"_s};
        QTest::addRow("another Unicode form does not clash")
            << QStringList{u":"_s + kComposedE + u".txt"_s} << QStringList{kDecomposedE + u".txt"_s}
            << QStringList{} << 0 << QStringList{u"upload "_s + kDecomposedE + u".txt"_s};
        QTest::addRow("another letter case does not clash")
            << QStringList{u":A.txt"_s} << QStringList{u"a.txt"_s} << QStringList{} << 0
            << QStringList{u"upload a.txt"_s};
        QTest::addRow("a folder that could not be listed refuses its files")
            << QStringList{u":!timed out"_s} << QStringList{u"a.txt"_s} << QStringList{} << 0
            << QStringList{u"fail a.txt"_s};
        // Unlike ":", which says the root is empty, no listing says nothing about clashes, so the
        // file is refused instead of risking a silent replacement.
        QTest::addRow("a folder never listed refuses its files")
            << QStringList{} << QStringList{u"a.txt"_s} << QStringList{} << 0
            << QStringList{u"fail a.txt"_s};
    }
    void resolvesABatch() {
        QFETCH(QStringList, known);
        QFETCH(QStringList, planned);
        QFETCH(QStringList, answers);
        QFETCH(int, conflicts);
        QFETCH(QStringList, expected);

        UploadConflictResolver resolver(plan(planned), listings(known));
        // Read before any answer is given, so it covers the whole batch.
        QCOMPARE(resolver.conflictCount(), conflicts);
        int asked = 0;
        while (const auto question = resolver.nextQuestion()) {
            // Stops the test before answers.at() would be called past the end of the list.
            QVERIFY2(asked < answers.size(), "asked more often than expected");
            // A question stays open until it is answered.
            QCOMPARE(resolver.nextQuestion(), question);
            QVERIFY(!resolver.isDone());
            resolver.answer(choice(answers.at(asked++)));
        }
        // The loop only catches surplus questions; this catches missing ones.
        QCOMPARE(asked, answers.size());
        QVERIFY(resolver.isDone());

        QStringList outcomes;
        for (const ResolvedUpload &entry : resolver.resolved()) {
            outcomes.append(outcome(entry));
            // A refused entry always says why, and nothing else carries a message.
            QCOMPARE(entry.message.isEmpty(), entry.action != ResolvedUpload::Action::Fail);
        }
        QCOMPARE(outcomes, expected);
    }

    void refusalsSayWhy_data() {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("planned");
        QTest::addColumn<QString>("message");
        QTest::addRow("file onto folder") << QStringList{u":Docs/"_s} << QStringList{u"Docs"_s}
                                          << u"A folder of this name is already there; a file "
                                             "cannot replace it."_s;
        QTest::addRow("folder onto file") << QStringList{u":Docs"_s} << QStringList{u"Docs/"_s}
                                          << u"A file of this name is already there; a folder "
                                             "cannot replace it."_s;
        QTest::addRow("listing failed")
            << QStringList{u":!Connection refused"_s} << QStringList{u"a.txt"_s}
            << u"The folder could not be checked for an entry of the same name: "
               "Connection refused"_s;
    }
    void refusalsSayWhy() {
        QFETCH(QStringList, known);
        QFETCH(QStringList, planned);
        QFETCH(QString, message);
        UploadConflictResolver resolver(plan(planned), listings(known));
        // A refusal is settled without the user, so resolved() can be read straight away.
        QVERIFY(!resolver.nextQuestion());
        QCOMPARE(resolver.resolved().first().message, message);
    }

    // A list holding one empty string asks for the root, while an empty list asks for nothing.
    // Folders are expected in the order the plan first needs them.
    void foldersToList_data() {
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("planned");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("a target folder")
            << QStringList{} << QStringList{u"a.txt"_s} << QStringList{QString()};
        QTest::addRow("each target once")
            << QStringList{} << QStringList{u"a.txt"_s, u"X|b.txt"_s, u"c.txt"_s}
            << QStringList{QString(), u"X"_s};
        QTest::addRow("a listing at hand is not fetched")
            << QStringList{u":a.txt"_s} << QStringList{u"a.txt"_s} << QStringList{};
        // Whether Docs needs listing depends on whether it exists, which only the root's listing
        // can tell, so the root is asked for alone.
        QTest::addRow("a planned folder waits for its own folder's listing")
            << QStringList{} << QStringList{u"Docs/"_s, u"Docs|a.txt"_s} << QStringList{QString()};
        QTest::addRow("a planned folder that exists is listed")
            << QStringList{u":Docs/"_s} << QStringList{u"Docs/"_s, u"Docs|a.txt"_s}
            << QStringList{u"Docs"_s};
        QTest::addRow("a planned folder that does not exist is not")
            << QStringList{u":"_s}
            << QStringList{u"Docs/"_s, u"Docs|a.txt"_s, u"Docs|S/"_s, u"Docs/S|b"_s}
            << QStringList{};
        QTest::addRow("a planned folder with a file in its way is not")
            << QStringList{u":Docs"_s} << QStringList{u"Docs/"_s, u"Docs|a.txt"_s} << QStringList{};
        // With the root and A known, A/B is known to exist and is next. A/B/C has to wait until
        // A/B's listing shows whether it is there.
        QTest::addRow("one level at a time")
            << QStringList{u":A/"_s, u"A:B/"_s}
            << QStringList{u"A/"_s, u"A|B/"_s, u"A/B|C/"_s, u"A/B/C|x"_s} << QStringList{u"A/B"_s};
    }
    void foldersToList() {
        QFETCH(QStringList, known);
        QFETCH(QStringList, planned);
        QFETCH(QStringList, expected);
        const UploadConflictResolver resolver(plan(planned), listings(known));
        QCOMPARE(resolver.foldersToList(), expected);
    }

    // Listing what is asked for, round by round, ends with every folder known.
    void listingRoundsEnd() {
        // Must hold every folder the plan leads to, since the loop below dereferences the lookup
        // without checking it.
        const FolderListings drive = listings({u":A/"_s, u"A:B/"_s, u"A/B:x"_s});
        UploadConflictResolver resolver(plan({u"A/"_s, u"A|B/"_s, u"A/B|x"_s, u"A/B|y"_s}));
        QStringList rounds;
        // Three rounds are expected and a fourth finds nothing left. The limit makes a resolver
        // that keeps asking fail the comparison below instead of looping forever.
        for (int round = 0; round < 5; ++round) {
            const QStringList needed = resolver.foldersToList();
            if (needed.isEmpty())
                break;
            // The root joins to an empty string, which is why the first expected round is
            // QString().
            rounds.append(needed.join(u','));
            for (const QString &dir : needed)
                resolver.addListing(dir, *drive.constFind(dir));
        }
        QCOMPARE(rounds, (QStringList{QString(), u"A"_s, u"A/B"_s}));
        // Only x is already in A/B. It is the third planned entry, after the two folders, so the
        // question carries index 2.
        QCOMPARE(resolver.conflictCount(), 1);
        QCOMPARE(resolver.nextQuestion(), 2);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed. The moc file has to be included
// here because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(UploadConflictsTest)
#include "tst_uploadconflicts.moc"
