// SPDX-License-Identifier: Apache-2.0
#include "browser/FolderPaths.h"
#include "browser/FolderTreeModel.h"
#include "model/JsonReader.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using namespace Qt::StringLiterals;
using quorvel::testing::J;

namespace {

// These tests check the path helpers and the folder tree model against tables of literal cases and
// small hand-built trees. Throughout, the root folder is the empty string and other paths are
// names joined by slashes, with no leading slash. Model cases start as JSON, which tree() parses
// into a DirectoryNode for FolderTreeModel::flatten() or setTree(). A fixture that does not parse
// aborts the whole run through qFatal(), so no case goes on with half a tree.
DirectoryNode tree(const QByteArray &json) {
    auto read = readRecord<DirectoryNode>(json);
    if (!read)
        qFatal("bad fixture: %s", qPrintable(read.error().description));
    return *read;
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data runs first and fills the rows for
// the slot of the same name.
class FolderPathsTest : public QObject {
    Q_OBJECT

private slots:
    void joining_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addRow("root") << QString() << u"New"_s << u"New"_s;
        QTest::addRow("nested") << u"X/Y"_s << u"A"_s << u"X/Y/A"_s;
        // The name is appended verbatim: its spaces stay and its own slash is not escaped.
        QTest::addRow("names as they are") << u"Docs"_s << u" a/b "_s << u"Docs/ a/b "_s;
    }

    void joining() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(joinPath(folder, name), path);
    }

    void parents_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("parent");
        // The root is its own parent, so climbing ends at the empty path instead of failing.
        QTest::addRow("root stays") << QString() << QString();
        QTest::addRow("top level") << u"Docs"_s << QString();
        QTest::addRow("nested") << u"X/Y/Z"_s << u"X/Y"_s;
        QTest::addRow("spaces kept") << u" a / b "_s << u" a "_s;
    }

    void parents() {
        QFETCH(QString, folder);
        QFETCH(QString, parent);
        QCOMPARE(parentPath(folder), parent);
    }

    void segments_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("prefixes");
        QTest::addRow("root has none") << QString() << QStringList() << QStringList();
        QTest::addRow("three levels")
            << u"Projects/2024/Photos"_s << QStringList{u"Projects"_s, u"2024"_s, u"Photos"_s}
            << QStringList{u"Projects"_s, u"Projects/2024"_s, u"Projects/2024/Photos"_s};
        // Prefixes are built from the kept pieces, not cut from the input: "/a//b/" gives "a/b",
        // never "/a//b".
        QTest::addRow("empty pieces dropped")
            << u"/a//b/"_s << QStringList{u"a"_s, u"b"_s} << QStringList{u"a"_s, u"a/b"_s};
    }

    void segments() {
        QFETCH(QString, path);
        QFETCH(QStringList, names);
        QFETCH(QStringList, prefixes);
        const auto segments = pathSegments(path);
        // A failed QCOMPARE returns from the slot, so checking the size first keeps names.at(i) in
        // range in the loop below.
        QCOMPARE(segments.size(), names.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QCOMPARE(segments.at(i).name, names.at(i));
            QCOMPARE(segments.at(i).prefix, prefixes.at(i));
        }
    }

    void shareTokens_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("token");
        QTest::addRow("link") << u"https://drive.example.com/s/Ab+c=="_s << u"Ab+c=="_s;
        QTest::addRow("bare token") << u"Zx8_a-Q"_s << u"Zx8_a-Q"_s;
        // The token is what follows the last slash, here nothing; a text without a slash, as in
        // the row above, is taken whole.
        QTest::addRow("trailing slash gives nothing") << u"https://x/s/"_s << QString();
        QTest::addRow("not trimmed or decoded") << u"https://x/s/ a%20b "_s << u" a%20b "_s;
    }

    void shareTokens() {
        QFETCH(QString, link);
        QFETCH(QString, token);
        QCOMPARE(shareTokenFromLink(link), token);
    }

    void shareLinkRoundTrips() {
        // The root brings its own trailing slash, and the '+' and '=' of the token go in without
        // percent-encoding.
        const QString link = shareLink(u"https://drive.example.com/s/"_s, u"t+k=n"_s);
        QCOMPARE(link, u"https://drive.example.com/s/t+k=n"_s);
        QCOMPARE(shareTokenFromLink(link), u"t+k=n"_s);
    }

    void treeRows() {
        const DirectoryNode root = tree(J("{'name':'rootDir','subdirs':[{'name':'Photos',"
                                          "'subdirs':[{'name':'2024'}]},{'name':'Docs',"
                                          "'subdirs':[]},{'name':'rootDir'}]}"));
        const auto rows = FolderTreeModel::flatten(root);
        QCOMPARE(rows.size(), 5);
        // Rows come parent first, with depth in the third place and, in the fourth, whether there
        // are children: the empty 'subdirs' of Docs counts as none. The top rootDir has an empty
        // path and adds nothing to those below it, and a child of that name gets the empty path
        // too.
        const QList<FolderTreeModel::Row> expected{{u"rootDir"_s, QString(), 0, true},
                                                   {u"Photos"_s, u"Photos"_s, 1, true},
                                                   {u"2024"_s, u"Photos/2024"_s, 2, false},
                                                   {u"Docs"_s, u"Docs"_s, 1, false},
                                                   {u"rootDir"_s, QString(), 1, false}};
        QCOMPARE(rows, expected);
    }

    void otherRootNameIsNotTheRoot() {
        const auto rows =
            FolderTreeModel::flatten(tree(J("{'name':'home','subdirs':[{'name':'a'}]}")));
        // Only the name rootDir maps to the empty path; any other top name becomes the first piece
        // of every path under it.
        QCOMPARE(rows.at(0).path, u"home"_s);
        QCOMPARE(rows.at(1).path, u"home/a"_s);
    }

    void modelUpdates() {
        FolderTreeModel model;
        // The tester listens to the model's signals and checks its consistency on every change
        // below.
        QAbstractItemModelTester tester(&model);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        model.setTree(tree(J("{'name':'rootDir','subdirs':[{'name':'A'},{'name':'B'}]}")));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(resets.size(), 1);

        // Reloading the same tree touches nothing; a rename changes one row in place.
        model.setTree(tree(J("{'name':'rootDir','subdirs':[{'name':'A'},{'name':'B'}]}")));
        // The spies count from the start, so a total still at 1 means that this call caused no
        // reset.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(changes.size(), 0);
        model.setTree(tree(J("{'name':'rootDir','subdirs':[{'name':'A'},{'name':'C'}]}")));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(changes.size(), 1);
        // Row 0 is rootDir and row 1 is A, so the renamed folder is row 2, and its path has to
        // follow its name.
        QCOMPARE(model.index(2).data(FolderTreeModel::PathRole).toString(), u"C"_s);

        model.setTree(std::nullopt);
        QCOMPARE(model.rowCount(), 0);
    }

    void largeTree() {
        // 10,000 folders, 100 wide and 100 deep: flattening must neither recurse nor stall.
        DirectoryNode root{u"rootDir"_s, QList<DirectoryNode>()};
        for (int i = 0; i < 100; ++i) {
            DirectoryNode chain{u"leaf"_s, std::nullopt};
            // Each chain grows from the leaf upwards: 99 wraps make 100 folders, with d98
            // outermost and the leaf innermost.
            for (int d = 0; d < 99; ++d)
                chain = DirectoryNode{u"d%1"_s.arg(d), QList<DirectoryNode>{chain}};
            // The root was given an empty list rather than no list, so the optional can be
            // dereferenced here.
            root.subdirs->append(chain);
        }
        FolderTreeModel model;
        model.setTree(root);
        // 100 chains of 100 folders plus the root make 10001 rows. The last is the leaf of the
        // last chain, at depth 100 because the root is at 0.
        QCOMPARE(model.rowCount(), 10001);
        QCOMPARE(model.index(10000).data(FolderTreeModel::DepthRole).toInt(), 100);
    }
};

// The tests need no display, so this main sets up only a core application.
QTEST_GUILESS_MAIN(FolderPathsTest)
#include "tst_folderpaths.moc"
