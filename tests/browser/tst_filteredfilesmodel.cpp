// SPDX-License-Identifier: Apache-2.0
#include "browser/FilteredFilesModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Checks that a filtered and sorted file list reports its changes with the expected row signals
// and ends with the rows that a full computation gives. Helpers build listings, read the visible
// names back through the model interface, and compute the same names with the pure filter
// function. A fixture joins a model, a consistency tester and a log of emitted signals, so a test
// can apply one edit and compare what was announced. The table test relies on that order: load,
// set up, clear the log, edit, compare. Other tests cover held indexes, random edits, roles,
// property notifications and rejected sort choices.
FileInfo file(const QString &name, qint64 size = 0, bool isFolder = false) {
    FileInfo info;
    info.filename = name;
    info.filesize = size;
    // One fixed time for all entries, so two calls with the same arguments give equal entries and
    // a relisting built again from the same names counts as unchanged.
    info.modified = 1700000000;
    info.isfolder = isFolder;
    return info;
}

// Sizes count up from 1 in list order, so sorting by size gives back the order of the names passed
// in. A size depends on position: dropping a name from the middle also changes the size of the
// entries behind it.
QList<FileInfo> files(const QStringList &names) {
    QList<FileInfo> list;
    qint64 size = 0;
    for (const QString &name : names)
        list.append(file(name, ++size));
    return list;
}

// Reads through rowCount() and data(), as a view would, so it sees what the model serves and not
// the listing it was given.
QStringList rows(const QAbstractItemModel &model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row, 0).data(FilteredFilesModel::FilenameRole).toString());
    return out;
}

// Feeds the model's own current inputs to filteredFiles(), which computes the list from nothing.
// Rows reached by a series of small updates must equal this result.
QStringList expectedRows(const FilteredFilesModel &model) {
    QStringList out;
    for (const FileInfo &info : filteredFiles(model.files(), model.searchText(), model.sortOption(),
                                              model.sortOrder(), model.locale()))
        out.append(info.filename);
    return out;
}

// A model with the tester attached before any data arrives, and a log of its row signals.
struct Fixture {
    FilteredFilesModel model;
    // Must be declared after the model, whose address it takes. In Fatal mode a broken model rule
    // ends the program at the signal that broke it, instead of only logging a message.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QStringList log;

    Fixture() {
        // Fixes the collation, so the expected orders don't depend on the machine's locale. It
        // runs before the connections below, so it leaves nothing in the log.
        model.setLocale(QLocale(u"en_US"_s));
        // Gives the text a leading space, so rows 0 to 1 removed are logged as "remove 0-1". The
        // handlers copy this lambda, since it is local to the constructor and they outlive it.
        auto range = [](int first, int last) { return u" %1-%2"_s.arg(first).arg(last); };
        // Row numbers are logged as they stood when the signal was sent. With several signals for
        // one edit, later numbers count rows after the earlier changes, so the order of the log
        // matters.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [=, this](const QModelIndex &, int first, int last) {
                             log.append(u"remove"_s + range(first, last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [=, this](const QModelIndex &, int first, int last) {
                             log.append(u"insert"_s + range(first, last));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [=, this](const QModelIndex &from, const QModelIndex &to) {
                             log.append(u"data"_s + range(from.row(), to.row()));
                         });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model,
                         [this] { log.append(u"layout"_s); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                         [this] { log.append(u"reset"_s); });
    }
};

using Edit = std::function<void(FilteredFilesModel &)>;

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class FilteredFilesModelTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a listing, an edit that prepares the model, the edit under test, the exact
    // signals that edit must send, and the names shown afterwards. Column names must match the
    // QFETCH names in updatesInPlace().
    void updatesInPlace_data() {
        QTest::addColumn<QList<FileInfo>>("listing");
        QTest::addColumn<Edit>("setup");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QStringList>("after");

        // By name these show as alpha, alps, beta, better, at rows 0 to 3. Their sizes are beta 1,
        // alps 2, better 3 and alpha 4, so the two orders differ.
        const QList<FileInfo> four = files({u"beta"_s, u"alps"_s, u"better"_s, u"alpha"_s});
        // A callable that does nothing, because the test calls the setup without a check and an
        // empty std::function would throw.
        const Edit none = [](FilteredFilesModel &) {};
        // The text is captured by value, because the edit runs only after this function has
        // returned. The same holds for the listing in relist.
        auto search = [](const QString &text) {
            return Edit([text](FilteredFilesModel &m) { m.setSearchText(text); });
        };
        auto relist = [](const QList<FileInfo> &next) {
            return Edit([next](FilteredFilesModel &m) { m.setFiles(next); });
        };
        auto bySize = Edit([](FilteredFilesModel &m) { m.setSortOption(SortOption::size); });

        // The search is in upper case and the names in lower case, so this row also requires
        // matching without regard to case.
        QTest::addRow("narrowing removes")
            << four << none << search(u"BE"_s) << QStringList{u"remove 0-1"_s}
            << QStringList{u"beta"_s, u"better"_s};
        QTest::addRow("widening inserts")
            << four << search(u"be"_s) << search(QString()) << QStringList{u"insert 0-1"_s}
            << QStringList{u"alpha"_s, u"alps"_s, u"beta"_s, u"better"_s};
        // Rows 4, 2 and 0 go one at a time from the end, so each removal leaves the numbers of
        // those still to come unchanged.
        QTest::addRow("scattered removals, last first")
            << files({u"a"_s, u"bx"_s, u"c"_s, u"dx"_s, u"e"_s}) << none << search(u"x"_s)
            << QStringList{u"remove 4-4"_s, u"remove 2-2"_s, u"remove 0-0"_s}
            << QStringList{u"bx"_s, u"dx"_s};
        QTest::addRow("nothing matches")
            << four << none << search(u"q"_s) << QStringList{u"remove 0-3"_s} << QStringList{};
        QTest::addRow("same search text") << four << search(u"al"_s) << search(u"al"_s)
                                          << QStringList{} << QStringList{u"alpha"_s, u"alps"_s};
        // The search text changes but the result doesn't, so no row signal may be sent.
        QTest::addRow("search that keeps every row")
            << files({u"tea"_s, u"eat"_s, u"ate"_s}) << none << search(u"a"_s) << QStringList{}
            << QStringList{u"ate"_s, u"eat"_s, u"tea"_s};
        // One row before and one after, with no entry in common. The row count stays, so the swap
        // is expected as a layout change and not as a removal with an insertion.
        QTest::addRow("as many rows but others is a layout change")
            << files({u"ab"_s, u"cd"_s}) << search(u"a"_s) << search(u"c"_s)
            << QStringList{u"layout"_s} << QStringList{u"cd"_s};
        // Here "cb" stays on both sides, so only its neighbours change: "ab" leaves row 0, "cb"
        // moves up to row 0, and "cd" enters at row 1.
        QTest::addRow("as many rows, one other")
            << files({u"ab"_s, u"cb"_s, u"cd"_s}) << search(u"b"_s) << search(u"c"_s)
            << QStringList{u"remove 0-0"_s, u"insert 1-1"_s} << QStringList{u"cb"_s, u"cd"_s};
        QTest::addRow("sort key is a layout change")
            << four << none << bySize << QStringList{u"layout"_s}
            << QStringList{u"beta"_s, u"alps"_s, u"better"_s, u"alpha"_s};
        QTest::addRow("direction is a layout change")
            << four << search(u"al"_s)
            << Edit([](FilteredFilesModel &m) { m.setSortOrder(SortOrder::descending); })
            << QStringList{u"layout"_s} << QStringList{u"alps"_s, u"alpha"_s};
        // English sorts Ä with A, while Swedish places it after Z, so the same two names swap
        // places.
        QTest::addRow("locale is a layout change")
            << files({u"Äpfel"_s, u"Zebra"_s}) << none
            << Edit([](FilteredFilesModel &m) { m.setLocale(QLocale(u"sv_SE"_s)); })
            << QStringList{u"layout"_s} << QStringList{u"Zebra"_s, u"Äpfel"_s};

        // No name is shared with the old listing, so there are no rows to carry over and a reset
        // is expected.
        QTest::addRow("another folder resets")
            << four << none << relist(files({u"x"_s, u"y"_s})) << QStringList{u"reset"_s}
            << QStringList{u"x"_s, u"y"_s};
        QTest::addRow("identical relisting")
            << four << none << relist(files({u"beta"_s, u"alps"_s, u"better"_s, u"alpha"_s}))
            << QStringList{} << QStringList{u"alpha"_s, u"alps"_s, u"beta"_s, u"better"_s};
        // An entry is known by its name, so a rename is one entry gone and another added. "better"
        // leaves row 3, then "best" enters at row 2, before "beta".
        QTest::addRow("relisting after a rename")
            << four << none << relist(files({u"beta"_s, u"alps"_s, u"best"_s, u"alpha"_s}))
            << QStringList{u"remove 3-3"_s, u"insert 2-2"_s}
            << QStringList{u"alpha"_s, u"alps"_s, u"best"_s, u"beta"_s};
        // The deleted name is last in the listing, so the others keep their sizes and no data
        // signal joins the removal.
        QTest::addRow("relisting after a delete")
            << four << none << relist(files({u"beta"_s, u"alps"_s, u"better"_s}))
            << QStringList{u"remove 0-0"_s} << QStringList{u"alps"_s, u"beta"_s, u"better"_s};
        // "better" has no "a" and stays hidden, so three rows show before the upload and "gamma"
        // lands at row 3.
        QTest::addRow("relisting after an upload")
            << four << search(u"a"_s) << relist(four + QList<FileInfo>{file(u"gamma"_s)})
            << QStringList{u"insert 3-3"_s}
            << QStringList{u"alpha"_s, u"alps"_s, u"beta"_s, u"gamma"_s};
        // "better" is third in the listing but shows at row 3 by name. The signal must carry the
        // shown row, not the position in the listing.
        QTest::addRow("relisting with a new size")
            << four << none << relist({four[0], four[1], file(u"better"_s, 99), four[3]})
            << QStringList{u"data 3-3"_s}
            << QStringList{u"alpha"_s, u"alps"_s, u"beta"_s, u"better"_s};
        // The new size is announced at the old row 0 first, and only then does the layout change
        // move "beta" behind the sizes 2, 3 and 4.
        QTest::addRow("relisting with a new size, by size")
            << four << bySize << relist({file(u"beta"_s, 99), four[1], four[2], four[3]})
            << QStringList{u"data 0-0"_s, u"layout"_s}
            << QStringList{u"alps"_s, u"better"_s, u"alpha"_s, u"beta"_s};
        // The listings share no names here either, but starting from no rows is expected as an
        // insertion and not as a reset.
        QTest::addRow("first listing inserts")
            << QList<FileInfo>{} << none << relist(four) << QStringList{u"insert 0-3"_s}
            << QStringList{u"alpha"_s, u"alps"_s, u"beta"_s, u"better"_s};
        QTest::addRow("emptied folder removes")
            << four << none << relist({}) << QStringList{u"remove 0-3"_s} << QStringList{};
        // With "alps" listed twice, a name no longer picks out one entry, so rows can't be paired
        // by name and a reset is expected even though "alps" and "beta" were shown before.
        QTest::addRow("repeated names reset")
            << four << none << relist(files({u"alps"_s, u"alps"_s, u"beta"_s}))
            << QStringList{u"reset"_s} << QStringList{u"alps"_s, u"alps"_s, u"beta"_s};

        // Past one block of names, a relisting is matched against the rows on several threads.
        QList<FileInfo> large;
        QStringList largeNames;
        for (int i = 0; i < 10000; ++i) {
            // Padding to five digits makes name order equal number order, so the entry numbered i
            // starts at row i.
            large.append(file(u"n%1"_s.arg(i, 5, 10, QChar(u'0')), i));
            largeNames.append(large.last().filename);
        }
        QList<FileInfo> changed = large;
        changed.removeAt(7000);
        changed.append(file(u"zz"_s));
        QStringList changedNames = largeNames;
        changedNames.removeAt(7000);
        changedNames.append(u"zz"_s);
        // After row 7000 goes, 9999 rows remain at 0 to 9998, so "zz" is inserted at row 9999.
        QTest::addRow("large relisting after a delete and an upload")
            << large << none << relist(changed)
            << QStringList{u"remove 7000-7000"_s, u"insert 9999-9999"_s} << changedNames;
        QList<FileInfo> repeated = large;
        repeated[9000].filename = large[100].filename;
        QStringList repeatedNames = largeNames;
        repeatedNames.removeAt(9000);
        // Both entries named "n00100" sort together, at rows 100 and 101. Taking out position 9000
        // first doesn't shift position 101.
        repeatedNames.insert(101, large[100].filename);
        QTest::addRow("large relisting with a name repeated far in")
            << large << none << relist(repeated) << QStringList{u"reset"_s} << repeatedNames;

        QStringList many;
        QStringList kept;
        for (int i = 0; i < 400; ++i) {
            many.append(u"%1 %2"_s.arg(i, 3, 10, QChar(u'0')).arg(i % 2 ? u"odd"_s : u"even"_s));
            if (i % 2)
                kept.append(many.last());
        }
        // Half of the 400 rows stay, but each stands alone between removed ones, which would take
        // 200 separate removals. Instead the last 200 rows are cut to reach the right count,
        // whatever they hold, and a layout change puts the kept entries in rows 0 to 199.
        QTest::addRow("sweeping narrowing trims the end, then moves the rows")
            << files(many) << none << search(u"odd"_s)
            << QStringList{u"remove 200-399"_s, u"layout"_s} << kept;
        // The reverse: 200 rows are added at the end to reach 400, then the layout change puts
        // every entry in its place.
        QTest::addRow("sweeping widening extends the end, then moves the rows")
            << files(many) << search(u"odd"_s) << search(QString())
            << QStringList{u"insert 200-399"_s, u"layout"_s} << many;

        // Thousands of rows, searched for a mark that rows [from, to) carry: runs that cross the
        // blocks rows are worked on in, and changes that move most rows in few runs.
        auto marked = [](int count, int from, int to) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names.append(u"n%1%2"_s.arg(i, 5, 10, QChar(u'0'))
                                 .arg(i >= from && i < to ? u" kept"_s : QString()));
            return names;
        };
        auto keptOf = [](const QStringList &names) { return names.filter(u"kept"_s); };
        const QStringList middle = marked(10000, 3000, 5000);
        // Only rows 3000 to 4999 match, so 2000 rows remain. The end is cut from row 2000 on, and
        // the layout change brings the matching entries to the front.
        QTest::addRow("search moving most of thousands of rows is one layout change")
            << files(middle) << none << search(u"kept"_s)
            << QStringList{u"remove 2000-9999"_s, u"layout"_s} << keptOf(middle);
        QTest::addRow("search widening to most of thousands of rows is one layout change")
            << files(middle) << search(u"kept"_s) << search(QString())
            << QStringList{u"insert 2000-9999"_s, u"layout"_s} << middle;
        QStringList gap = marked(10000, 3000, 5000);
        // Swaps marked and unmarked names. The mark is five characters with its space, so
        // chopped(5) restores the plain name. Now rows 3000 to 4999 are the ones that don't match.
        for (QString &name : gap)
            name = name.endsWith(u"kept"_s) ? name.chopped(5) : name + u" kept"_s;
        QTest::addRow("search keeping most of thousands of rows removes a run across blocks")
            << files(gap) << none << search(u"kept"_s) << QStringList{u"remove 3000-4999"_s}
            << keptOf(gap);
        QStringList lateScatter = marked(10000, 0, 10000);
        // Unmarks the odd rows from 5001 to 9999. That is 2500 rows, so 7500 stay and the cut
        // starts at row 7500.
        for (int i = 5001; i < 10000; i += 2)
            lateScatter[i].chop(5);
        QTest::addRow("removals scattered past the first block are one layout change")
            << files(lateScatter) << none << search(u"kept"_s)
            << QStringList{u"remove 7500-9999"_s, u"layout"_s} << keptOf(lateScatter);
        const QStringList few = marked(6000, 2000, 4000);
        // The same shape as the search over 10000 rows, but smaller, and the expected signals
        // differ: the run behind the kept rows goes first, then the run before them, with no
        // layout change.
        QTest::addRow("search moving most rows, but not thousands, removes runs")
            << files(few) << none << search(u"kept"_s)
            << QStringList{u"remove 4000-5999"_s, u"remove 0-1999"_s} << keptOf(few);
    }

    void updatesInPlace() {
        QFETCH(QList<FileInfo>, listing);
        QFETCH(Edit, setup);
        QFETCH(Edit, edit);
        QFETCH(QStringList, emitted);
        QFETCH(QStringList, after);

        Fixture f;
        f.model.setFiles(listing);
        setup(f.model);
        // Loading and setup send signals too. Clearing here leaves only those of the edit under
        // test.
        f.log.clear();
        edit(f.model);
        QCOMPARE(f.log, emitted);
        QCOMPARE(rows(f.model), after);
        // The table's expected names are written by hand. This second comparison ties them to the
        // pure function as well, so the table and the function can't drift apart unnoticed.
        QCOMPARE(rows(f.model), expectedRows(f.model));
    }

    void persistentIndexesFollowTheirEntries() {
        Fixture f;
        f.model.setFiles(files({u"d"_s, u"b"_s, u"a"_s, u"c"_s, u"ab"_s}));
        // Held in the order a, ab, b, c, d, the ascending name order. The position in this list
        // stays fixed while the rows move.
        QList<QPersistentModelIndex> held;
        for (int row = 0; row < f.model.rowCount(); ++row)
            held.append(f.model.index(row));
        auto heldNames = [&] {
            QStringList out;
            // A lapsed index reads as "-", so one comparison shows both which indexes are still
            // valid and which entry each one points to.
            for (const QPersistentModelIndex &index : std::as_const(held))
                out.append(index.isValid() ? index.data().toString() : u"-"_s);
            return out;
        };
        const QStringList before = heldNames();

        f.model.setSortOrder(SortOrder::descending);
        QCOMPARE(heldNames(), before);
        // "a" was first of five rows, so the descending order puts it at row 4.
        QCOMPARE(held[0].row(), 4);

        f.model.setSearchText(u"b"_s);
        QCOMPARE(heldNames(), (QStringList{u"-"_s, u"ab"_s, u"b"_s, u"-"_s, u"-"_s}));

        // "b" and "ab" get other sizes here than before (1 and 2 instead of 2 and 5), yet their
        // indexes must stay with them. The new "bb" sorts before "b" in descending order. Lapsed
        // indexes stay lapsed.
        f.model.setFiles(files({u"b"_s, u"ab"_s, u"bb"_s}));
        QCOMPARE(heldNames(), (QStringList{u"-"_s, u"ab"_s, u"b"_s, u"-"_s, u"-"_s}));
        QCOMPARE(rows(f.model), (QStringList{u"bb"_s, u"b"_s, u"ab"_s}));
    }

    // Past the row runs worth signalling one by one, rows move in one layout change: indexes held
    // on entries that stay follow them, and the others lapse.
    void persistentIndexesFollowSweepingChanges() {
        Fixture f;
        QStringList names;
        for (int i = 0; i < 300; ++i)
            names.append(u"%1 %2"_s.arg(i, 3, 10, QChar(u'0')).arg(i % 3 ? u"x"_s : u"kept"_s));
        f.model.setFiles(files(names));
        const QPersistentModelIndex first = f.model.index(0);  // "000 kept"
        const QPersistentModelIndex second = f.model.index(1); // "001 x"
        const QPersistentModelIndex third = f.model.index(3);  // "003 kept", moves to row 1
        f.model.setSearchText(u"kept"_s);
        QCOMPARE(f.model.rowCount(), 100);
        QCOMPARE(first.data().toString(), u"000 kept"_s);
        QVERIFY(!second.isValid());
        QCOMPARE(third.row(), 1);
        QCOMPARE(third.data().toString(), u"003 kept"_s);
        // Widening again must keep the index on its entry while 200 rows come back around it.
        f.model.setSearchText(QString());
        QCOMPARE(first.data().toString(), u"000 kept"_s);
        QCOMPARE(first.row(), 0);
    }

    // Any sequence of edits leaves the rows equal to the pure function of the inputs, with the
    // tester checking every signal on the way.
    void randomEditsMatchPureFunction() {
        Fixture f;
        // The fixed seed gives the same edits on every run, so a failing step can be reproduced.
        QRandomGenerator random(20240611);
        const QStringList letters = {u"a"_s, u"B"_s, u"b"_s, u"é"_s,
                                     u"é"_s, u"1"_s, u"2"_s, u"10"_s};
        const QStringList searches = {QString(), u"a"_s, u"b"_s, u"É"_s, u"1"_s, u"ab"_s};
        auto randomName = [&] {
            QString name;
            // bounded(3) gives 0 to 2, so names have one to three parts. With so few parts to draw
            // from, repeated names turn up as well.
            for (int n = 1 + random.bounded(3); n > 0; --n)
                name += letters[random.bounded(int(letters.size()))];
            return name;
        };
        QList<FileInfo> listing;
        // Steps 0 to 2 of the switch change the model's search or sorting, the others only the
        // local listing, which is handed over after the switch. An edit that finds the listing
        // empty does nothing.
        for (int step = 0; step < 600; ++step) {
            switch (random.bounded(8)) {
            case 0:
                f.model.setSearchText(searches[random.bounded(int(searches.size()))]);
                break;
            case 1:
                f.model.setSortOption(allSortOptions()[random.bounded(3)]);
                break;
            case 2:
                f.model.setSortOrder(random.bounded(2) ? SortOrder::ascending
                                                       : SortOrder::descending);
                break;
            case 3:
                listing.clear();
                // Draws 0 to 11 entries, so a folder can also become empty. Only four sizes are
                // used, which makes ties common when sorting by size.
                for (int n = random.bounded(12); n > 0; --n)
                    listing.append(file(randomName(), random.bounded(4), random.bounded(4) == 0));
                break;
            case 4:
                if (!listing.isEmpty())
                    listing.removeAt(random.bounded(int(listing.size())));
                break;
            case 5:
                // The bound is one more than the size, so an entry can also go at the end, and an
                // empty listing works too.
                listing.insert(random.bounded(int(listing.size()) + 1),
                               file(randomName(), random.bounded(4)));
                break;
            case 6:
                if (!listing.isEmpty())
                    listing[random.bounded(int(listing.size()))].filesize = random.bounded(4);
                break;
            case 7:
                if (!listing.isEmpty())
                    listing[random.bounded(int(listing.size()))].filename = randomName();
                break;
            }
            // Sent on every step, so after a search or sort change the model also gets a listing
            // equal to the one it already has.
            f.model.setFiles(listing);
            // The step number is printed on failure. With the fixed seed it leads back to the edit
            // that broke the rows.
            QVERIFY2(rows(f.model) == expectedRows(f.model), qPrintable(QString::number(step)));
            QCOMPARE(f.model.count(), f.model.rowCount());
        }
    }

    void roles_data() {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QVariant>("shared");
        QTest::addColumn<QVariant>("plain");
        QTest::addRow("filename") << QByteArray("filename") << QVariant(u"s.pdf"_s)
                                  << QVariant(u"p"_s);
        // 1 << 40 doesn't fit in 32 bits, so a role that narrowed the size would fail here.
        QTest::addRow("filesize") << QByteArray("filesize") << QVariant(qint64(1) << 40)
                                  << QVariant(qint64(0));
        QTest::addRow("modified") << QByteArray("modified") << QVariant(qint64(-1))
                                  << QVariant(qint64(1700000000));
        QTest::addRow("shared") << QByteArray("shared") << QVariant(true) << QVariant(false);
        QTest::addRow("token") << QByteArray("token") << QVariant(u"Zx8_a"_s)
                               << QVariant(QString());
        QTest::addRow("hasToken") << QByteArray("hasToken") << QVariant(true) << QVariant(false);
        QTest::addRow("isfolder") << QByteArray("isfolder") << QVariant(false) << QVariant(true);
    }

    void roles() {
        QFETCH(QByteArray, role);
        QFETCH(QVariant, shared);
        QFETCH(QVariant, plain);
        FileInfo sharedFile = file(u"s.pdf"_s, qint64(1) << 40);
        sharedFile.modified = -1;
        sharedFile.shared = true;
        sharedFile.token = u"Zx8_a"_s;
        const FileInfo plainFolder = file(u"p"_s, 0, true);

        Fixture f;
        f.model.setFiles({sharedFile, plainFolder});
        // Looks the role up by name, as QML does. The default of -1 makes an unknown name fail the
        // check below instead of passing for a valid role.
        const int id = f.model.roleNames().key(role, -1);
        QVERIFY(id >= 0);
        // The shared file is passed first but shows second, because "p" sorts before "s.pdf".
        // Index 1 is therefore the shared file and index 0 the folder.
        QCOMPARE(f.model.index(1).data(id), shared);
        QCOMPARE(f.model.index(0).data(id), plain);
        const int whole = f.model.roleNames().key("fileInfo");
        QCOMPARE(f.model.index(1).data(whole).value<FileInfo>(), sharedFile);
    }

    // A view must be able to tell a folder without files from a search without matches. Both give
    // a count of 0, and only sourceIsEmpty differs.
    void emptyFolderIsNotAnEmptySearch() {
        Fixture f;
        QSignalSpy count(&f.model, &FilteredFilesModel::countChanged);
        QSignalSpy source(&f.model, &FilteredFilesModel::sourceIsEmptyChanged);
        QVERIFY(f.model.sourceIsEmpty());

        f.model.setFiles(files({u"a"_s, u"b"_s}));
        QCOMPARE(f.model.count(), 2);
        QVERIFY(!f.model.sourceIsEmpty());
        f.model.setSearchText(u"zzz"_s);
        QCOMPARE(f.model.count(), 0);
        QVERIFY(!f.model.sourceIsEmpty());
        // The count went from 0 to 2 and back to 0, which is two changes. The source stopped being
        // empty once, and the search didn't affect that.
        QCOMPARE(count.size(), 2);
        QCOMPARE(source.size(), 1);

        f.model.setFiles({});
        QVERIFY(f.model.sourceIsEmpty());
        // The search already hid every row, so emptying the folder leaves the count at 0 and sends
        // no third signal.
        QCOMPARE(count.size(), 2);
        QCOMPARE(source.size(), 2);
    }

    // QML writes the properties through the meta-object, with plain ints for the sort choices.
    void propertiesNotifyOnce_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addRow("files") << QByteArray("files") << QVariant::fromValue(files({u"a"_s}));
        QTest::addRow("searchText") << QByteArray("searchText") << QVariant(u"a"_s);
        QTest::addRow("sortOption") << QByteArray("sortOption") << QVariant(2);
        QTest::addRow("sortOrder") << QByteArray("sortOrder") << QVariant(1);
    }

    void propertiesNotifyOnce() {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        Fixture f;
        const QMetaProperty meta =
            f.model.metaObject()->property(f.model.metaObject()->indexOfProperty(property));
        // The spy uses the notify signal named in the property's own declaration, so a property
        // declared with the wrong signal fails here too.
        QSignalSpy notify(&f.model, meta.notifySignal());
        QVERIFY(f.model.setProperty(property, value));
        // The second write repeats the same value. It must succeed but send nothing, so one
        // notification is left.
        QVERIFY(f.model.setProperty(property, value));
        QCOMPARE(notify.size(), 1);
        QCOMPARE(f.model.property(property), value);
    }

    void sortChoicesByPosition() {
        Fixture f;
        f.model.setProperty("sortOption", 1);
        QCOMPARE(f.model.sortOption(), SortOption::size);
        f.model.setProperty("sortOrder", 1);
        QCOMPARE(f.model.sortOrder(), SortOrder::descending);

        // The expected message must be announced before the call that prints it. The test also
        // fails if the message never comes, so the warning itself is required.
        QTest::ignoreMessage(QtWarningMsg, "FilteredFilesModel: no sort option 3");
        f.model.setProperty("sortOption", 3);
        QTest::ignoreMessage(QtWarningMsg, "FilteredFilesModel: no sort order -1");
        f.model.setProperty("sortOrder", -1);
        // Values out of range, one past the last option and one below zero, must leave the earlier
        // choices as they were.
        QCOMPARE(f.model.sortOption(), SortOption::size);
        QCOMPARE(f.model.sortOrder(), SortOrder::descending);
    }
};

// Starts a QCoreApplication without GUI support, so the tests run without a display. The moc file
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(FilteredFilesModelTest)
#include "tst_filteredfilesmodel.moc"
