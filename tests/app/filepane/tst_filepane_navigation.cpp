// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// One folder and one file are enough to tell an entry that can be opened from one that cannot.
const QList<Entry> kMixed = {
    {u"Projects"_s, true},
    {u"notes.txt"_s, false},
};

} // namespace

// Opening folders from the view: double clicks in both presentations and the path bar.
class FilePaneNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void doubleClickOpensFoldersOnly_data() {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("startDir");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expectedDir");

        for (bool grid : {false, true}) {
            const char *mode = grid ? "grid" : "list";
            // At the root the new path is the bare name, with no leading slash; the nested row
            // joins with one, so "A/2024" and "Projects" give "A/2024/Projects".
            QTest::addRow("%s: folder at the root", mode)
                << grid << QString() << u"Projects"_s << u"Projects"_s;
            QTest::addRow("%s: folder nested", mode)
                << grid << u"A/2024"_s << u"Projects"_s << u"A/2024/Projects"_s;
            // The expected folder equals the starting one, which is also how the test knows to
            // expect no listing request.
            QTest::addRow("%s: file stays", mode) << grid << u"A"_s << u"notes.txt"_s << u"A"_s;
        }
    }

    void doubleClickOpensFoldersOnly() {
        QFETCH(bool, grid);
        QFETCH(QString, startDir);
        QFETCH(QString, entry);
        QFETCH(QString, expectedDir);

        PaneFixture f(kMixed);
        // Set before the pane is shown, so this change of folder belongs to the initial load and
        // not to the double click.
        f.controller->setCurrentDir(startDir);
        if (grid)
            f.controller->setViewMode(ViewMode::grid);
        QVERIFY(f.show());
        const QString prefix = grid ? u"cell_"_s : u"row_"_s;
        QQuickItem *target = nullptr;
        // The row or cell may not have been created yet right after showing, so the lookup is
        // repeated until it finds one.
        QTRY_VERIFY((target = f.item(prefix + entry)));
        f.server.takeRequests();

        f.doubleClick(target);
        QCOMPARE(f.controller->currentDir(), expectedDir);
        // Waiting comes before counting because an expected count of zero would pass at once,
        // before a wrongly sent request had arrived.
        QVERIFY(f.settle());
        // A file's double click must not even list the folder again.
        QCOMPARE(f.requestsTo("viewAll.php").size(), expectedDir == startDir ? 0 : 1);
    }

    void pathBarSegments_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("names");

        QTest::addRow("root shows the home button alone") << QString() << QStringList();
        QTest::addRow("one folder") << u"Projects"_s << QStringList{u"Projects"_s};
        QTest::addRow("three folders")
            << u"Projects/2024/Photos"_s << QStringList{u"Projects"_s, u"2024"_s, u"Photos"_s};
        // Only "/" separates segments: a space or a dot inside a name must not split it.
        QTest::addRow("names with spaces and dots")
            << u"My Files/v1.2"_s << QStringList{u"My Files"_s, u"v1.2"_s};
    }

    void pathBarSegments() {
        QFETCH(QString, path);
        QFETCH(QStringList, names);

        PaneFixture f(kMixed);
        f.controller->setCurrentDir(path);
        QVERIFY(f.show());
        // Checked for every path, so the home button has to be usable at the root too, where no
        // segment is shown.
        QVERIFY(isReachable(f.item(u"homeButton"_s)));
        QStringList shown;
        for (QQuickItem *segment : f.items(u"pathSegment_"_s))
            shown.append(segment->property("text").toString());
        QCOMPARE(shown, names);
    }

    void pathBarSegmentOpensItsPrefix_data() {
        QTest::addColumn<int>("segment"); // -1: the home button
        QTest::addColumn<QString>("expectedDir");

        QTest::addRow("home") << -1 << QString();
        QTest::addRow("first") << 0 << u"Projects"_s;
        // Segment n opens the first n + 1 folders of the path: 1 gives "Projects/2024", and 2
        // gives the whole path.
        QTest::addRow("middle") << 1 << u"Projects/2024"_s;
        QTest::addRow("last is the folder shown") << 2 << u"Projects/2024/Photos"_s;
    }

    void pathBarSegmentOpensItsPrefix() {
        QFETCH(int, segment);
        QFETCH(QString, expectedDir);

        PaneFixture f(kMixed);
        f.controller->setCurrentDir(u"Projects/2024/Photos"_s);
        QVERIFY(f.show());
        f.server.takeRequests();

        // Segments are numbered from 0 in their object names, so -1 can stand for the home button
        // without clashing.
        const QString name = segment < 0 ? u"homeButton"_s : u"pathSegment_%1"_s.arg(segment);
        QQuickItem *button = f.item(name);
        QVERIFY(button);
        f.click(button);
        QCOMPARE(f.controller->currentDir(), expectedDir);
        QVERIFY(f.settle());
        // Clicking the folder already shown is no change and lists nothing.
        const bool unchanged = expectedDir == u"Projects/2024/Photos"_s;
        // For segment 2 the target is the current folder, so no listing is expected; home and the
        // first two segments expect exactly one.
        QCOMPARE(f.requestsTo("viewAll.php").size(), unchanged ? 0 : 1);
    }

    // While a folder change loads, a click on the toolbar or the path bar must do nothing.
    void controlsIgnoreClicksWhileNavigating_data() {
        QTest::addColumn<QString>("control");
        QTest::addRow("home button") << u"homeButton"_s;
        QTest::addRow("path segment") << u"pathSegment_0"_s;
        QTest::addRow("new folder") << u"newFolderButton"_s;
        QTest::addRow("download from link") << u"downloadLinkButton"_s;
        QTest::addRow("grid mode") << u"gridModeButton"_s;
        QTest::addRow("refresh") << u"refreshButton"_s;
    }

    void controlsIgnoreClicksWhileNavigating() {
        QFETCH(QString, control);

        PaneFixture f(kMixed);
        // Two levels deep, so that a click that got through would show: home would lead to the
        // root and segment 0 to "A".
        f.controller->setCurrentDir(u"A/B"_s);
        QVERIFY(f.show());
        // Installed only after the pane has loaded, so just the reload is slow. The 1500 ms far
        // exceed the 50 ms wait below, which keeps the click and the checks inside the loading
        // time.
        f.server.setRoute("/api/viewAll.php",
                          Reply::envelope(listingJson(kMixed), kOffset).withDelay(1500));
        f.server.takeRequests();
        f.controller->reload();
        // The reload's own requests must have arrived before they are cleared. A late listing
        // would otherwise be counted as one caused by the click.
        QTRY_COMPARE(f.requestsTo("viewAll.php").size(), 1);
        QTRY_COMPARE(f.requestsTo("dirList.php").size(), 1);
        f.server.takeRequests();
        // Makes sure the pane is still loading; without this the clicks would be tried in a state
        // the test is not about.
        QVERIFY(f.controller->isNavigating());

        f.click(f.item(control));
        // A listing wrongly asked for by the click would arrive within this spell.
        QTest::qWait(50);
        QCOMPARE(f.controller->currentDir(), u"A/B"_s);
        // Each control would leave its own trace: the path controls in the folder, the grid button
        // in the view mode, two buttons in their dialogs and refresh in one more listing.
        QCOMPARE(f.controller->viewMode(), ViewMode::list);
        QVERIFY(!f.object(u"newFolderDialog"_s)->property("visible").toBool());
        QVERIFY(!f.object(u"downloadLinkDialog"_s)->property("visible").toBool());
        QCOMPARE(f.requestsTo("viewAll.php").size(), 0);
    }
};

QTEST_MAIN(FilePaneNavigationTest)
#include "tst_filepane_navigation.moc"
