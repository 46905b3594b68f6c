// SPDX-License-Identifier: Apache-2.0
#include "AppHarness.h"

#include "browser/ContentView.h"
#include "model/DisplayText.h"

#include <QSignalSpy>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Opens the main window with a stored token over a scripted drive, and checks the sidebar, folder
// tree, storage figures, search and second window against the controller behind them. The tests
// build a SignedIn, which scripts the listing and the tree before it opens the window, then act on
// one side, by clicks and keys or by calls on the controller, and compare the other. Both replies
// arrive through the event loop, so a test waits for a row to be drawn or for loading to end
// before it relies on them.
constexpr int kOffset = AppHarness::kOffset;

// One folder and one file, so an unfiltered listing counts 2. There are no storage figures in it.
const QByteArray kListing =
    J("{'status':true,'data':{'files':[{'filename':'Photos','filesize':0,'modified':1700000000,"
      "'shared':false,'isfolder':true},{'filename':'notes.txt','filesize':1200,'modified':"
      "1700000000,'shared':false,'isfolder':false}]}}");

// Photos and 2024 give the tree a second and a third level. 2024 has no subfolder list and Docs
// has an empty one, so both forms of a leaf occur. The root name is pasted in without escaping and
// must be plain text.
QByteArray tree(const char *rootName) {
    return J("{'status':true,'data':{'structure':{'name':'") + rootName +
           J("','subdirs':[{'name':'Photos','subdirs':[{'name':'2024'}]},{'name':'Docs',"
             "'subdirs':[]}]}}}");
}

// A signed-in main window over a scripted drive.
struct SignedIn {
    AppHarness app{u"T0"_s};
    QQuickWindow *window = nullptr;

    // The routes are set before the window opens, because a window with a token sends its requests
    // at once. A constructor cannot end a test, so each test checks the window pointer itself.
    explicit SignedIn(const QByteArray &treeReply = tree("rootDir"),
                      const QByteArray &listing = kListing) {
        app.server.setRoute("/api/viewAll.php", Reply::envelope(listing, kOffset));
        app.server.setRoute("/api/dirList.php", Reply::envelope(treeReply, kOffset));
        window = app.openWindow();
    }

    // Gives null when the window has no main view.
    ContentView *controller() const {
        QQuickItem *view = findItem(window, u"mainView"_s);
        return view ? view->property("controller").value<ContentView *>() : nullptr;
    }

    // The tree's row for a folder path, or null when none is drawn.
    QQuickItem *row(const QString &name) const {
        // The match is on the row's name and not its path: "2024" finds the row for Photos/2024.
        // With equal names in several folders the first one found would be returned.
        const auto rows = allItems(findItem(window, u"folderTree"_s));
        for (QQuickItem *item : rows) {
            if (item->objectName().startsWith(u"folderRow"_s) && isShown(item) &&
                item->property("name").toString() == name)
                return item;
        }
        return nullptr;
    }

    // Collects paths, where the root's is the empty string. A list holding one empty string
    // therefore means that the root is selected, and an empty list that nothing is.
    QList<QString> selectedRows() const {
        QList<QString> names;
        const auto rows = allItems(findItem(window, u"folderTree"_s));
        for (QQuickItem *item : rows) {
            if (item->objectName().startsWith(u"folderRow"_s) && isShown(item) &&
                item->property("isSelected").toBool())
                names.append(item->property("path").toString());
        }
        // The order of the items in the window says nothing about the order on screen; sorting
        // makes the lists comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void storedTokenOpensTheMainWindow() {
        SignedIn s;
        QVERIFY(s.window);
        QVERIFY(findVisibleItem(s.window, u"mainView"_s));
        QVERIFY(!findItem(s.window, u"loginView"_s));
        // The first listing goes out with the stored token, for the root.
        QVERIFY(s.app.server.waitForRequests(1));
        // The order matters here: the listing has to be the first request, ahead of the tree.
        const RecordedRequest first = s.app.server.requests().first();
        QCOMPARE(first.path, QByteArray("/api/viewAll.php"));
        QCOMPARE(first.formFields().value(u"token"_s), u"T0"_s);
        // The root has no path, so the folder field reads as empty.
        QCOMPARE(first.formFields().value(u"dir"_s), QString());
        QCOMPARE(s.window->minimumSize(), QSize(1100, 750));
    }

    void selectionFollowsCurrentDir_data() {
        QTest::addColumn<QString>("currentDir");
        QTest::addColumn<bool>("myDrive");
        QTest::addColumn<QList<QString>>("selected");

        QTest::addRow("root") << QString() << true << QList<QString>{QString()};
        QTest::addRow("child") << u"Photos"_s << false << QList<QString>{u"Photos"_s};
        QTest::addRow("grandchild")
            << u"Photos/2024"_s << false << QList<QString>{u"Photos/2024"_s};
        // A folder the tree does not know must clear the selection and not leave the former row
        // marked.
        QTest::addRow("not in the tree") << u"Elsewhere"_s << false << QList<QString>{};
    }

    void selectionFollowsCurrentDir() {
        QFETCH(QString, currentDir);
        QFETCH(bool, myDrive);
        QFETCH(QList<QString>, selected);
        SignedIn s;
        QVERIFY(s.window);
        // The grandchild is the deepest row, so once it is drawn the tree has arrived and every
        // row of the table can be checked.
        QTRY_VERIFY(s.row(u"2024"_s));
        // Goes straight to the controller, so the selection is shown to follow the folder itself
        // and not a click.
        s.controller()->setCurrentDir(currentDir);

        QQuickItem *drive = findVisibleItem(s.window, u"myDriveButton"_s);
        QVERIFY(drive);
        QTRY_COMPARE(drive->property("isSelected").toBool(), myDrive);
        QCOMPARE(s.selectedRows(), selected);
    }

    void treeRowsIndentByDepth_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("depth");

        // The root is drawn under its name, but its path is empty and is not part of its
        // children's paths.
        QTest::addRow("root") << u"rootDir"_s << QString() << 0;
        QTest::addRow("child") << u"Photos"_s << u"Photos"_s << 1;
        QTest::addRow("grandchild") << u"2024"_s << u"Photos/2024"_s << 2;
        QTest::addRow("empty subfolder list") << u"Docs"_s << u"Docs"_s << 1;
    }

    void treeRowsIndentByDepth() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(int, depth);
        SignedIn s;
        QVERIFY(s.window);
        QTRY_VERIFY(s.row(name));
        QQuickItem *row = s.row(name);
        QCOMPARE(row->property("path").toString(), path);
        QQuickItem *label = findItem(row, u"folderLabel"_s);
        QVERIFY(label);
        // The label's icon starts after the row's 10-point inset and 16 points per level.
        QQuickItem *icon = label->childItems().value(0);
        QVERIFY(icon);
        // Measured in the row's own coordinates. For 2024 at depth 2 that is 10 + 16 * 2 = 42.
        QCOMPARE(icon->mapToItem(row, QPointF(0, 0)).x(), 10.0 + 16.0 * depth);
    }

    // Only the name rootDir stands for the drive itself. Any other root name is a real folder and
    // begins every path below it, so the same row 2024 opens Photos/2024 in one tree and
    // home/Photos/2024 in the other.
    void clickingARowOpensItsFolder_data() {
        QTest::addColumn<QByteArray>("rootName");
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("opened");

        QTest::addRow("rootDir is the drive's root")
            << QByteArray("rootDir") << u"rootDir"_s << QString();
        QTest::addRow("child of rootDir") << QByteArray("rootDir") << u"2024"_s << u"Photos/2024"_s;
        QTest::addRow("another root name is a folder")
            << QByteArray("home") << u"home"_s << u"home"_s;
        QTest::addRow("below another root")
            << QByteArray("home") << u"2024"_s << u"home/Photos/2024"_s;
    }

    void clickingARowOpensItsFolder() {
        QFETCH(QByteArray, rootName);
        QFETCH(QString, rowName);
        QFETCH(QString, opened);
        SignedIn s(tree(rootName.constData()));
        QVERIFY(s.window);
        QTRY_VERIFY(s.row(rowName));
        // Start elsewhere, so that opening the root is a change too.
        if (opened.isEmpty())
            s.controller()->setCurrentDir(u"Photos"_s);
        // The opening requests, and the one for Photos if it was made, must be over before the
        // record is emptied. Otherwise the first request read below might not be the click's.
        QTRY_VERIFY(!s.controller()->isLoading());
        s.app.server.takeRequests();

        click(s.row(rowName));
        QTRY_COMPARE(s.controller()->currentDir(), opened);
        QVERIFY(s.app.server.waitForRequests(1));
        const RecordedRequest listing = s.app.server.requests().first();
        QCOMPARE(listing.path, QByteArray("/api/viewAll.php"));
        // The path has to reach the service too, not just the controller.
        QCOMPARE(listing.formFields().value(u"dir"_s), opened);
        // The row is looked up again, as the item found before the click need not be the one drawn
        // now.
        QTRY_COMPARE(s.row(rowName)->property("isSelected").toBool(), true);
    }

    void aLargeTreeMakesOnlyTheRowsInSight() {
        QByteArray big = J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':[");
        // Builds 10000 folders side by side, with a comma before each one but the first.
        for (int i = 0; i < 10000; ++i) {
            if (i)
                big += ',';
            big += J("{'name':'folder ") + QByteArray::number(i) + J("'}");
        }
        big += J("]}}}");
        SignedIn s(big);
        QVERIFY(s.window);
        // The 10000 folders and the root: the model holds them all, whatever is drawn.
        QTRY_COMPARE(s.controller()->folderTree()->rowCount(), 10001);
        QTRY_VERIFY(s.row(u"folder 0"_s));
        int made = 0;
        // Counts the row items that exist, shown or not, by adding each comparison as 0 or 1.
        // Without reuse of rows this would come to 10001; the bound of 200 leaves room for any
        // window height.
        for (QQuickItem *item : allItems(findItem(s.window, u"folderTree"_s)))
            made += item->objectName().startsWith(u"folderRow"_s);
        QVERIFY2(made < 200, qPrintable(QString::number(made)));
    }

    void myDriveOpensTheRoot() {
        SignedIn s;
        QVERIFY(s.window);
        // Leaves the root first, so that the click has something to change.
        s.controller()->setCurrentDir(u"Photos"_s);
        QQuickItem *drive = findVisibleItem(s.window, u"myDriveButton"_s);
        QTRY_VERIFY(!drive->property("isSelected").toBool());
        // A click at the row's far end, well past its short label, still counts.
        click(drive, QPointF(drive->width() - 4, drive->height() / 2));
        QTRY_COMPARE(s.controller()->currentDir(), QString());
        QVERIFY(drive->property("isSelected").toBool());
    }

    // The total is not sent by the service: it is used plus remaining, so 2500000000 and
    // 7500000000 make 10000000000.
    void storage_data() {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");

        QTest::addRow("figures")
            << J("{'status':true,'data':{'files':[],'storage':{'used':2500000000,"
                 "'remaining':7500000000}}}")
            << true << qint64(2500000000) << qint64(10000000000);
        // Zero figures are still figures, and the block is shown; only a listing without them, as
        // in the last row, hides it.
        QTest::addRow("both zero")
            << J("{'status':true,'data':{'files':[],'storage':{'used':0,'remaining':0}}}") << true
            << qint64(0) << qint64(0);
        // Each number fits into 32 unsigned bits, but the sum of 6000000000 does not.
        QTest::addRow("sum past 32 bits")
            << J("{'status':true,'data':{'files':[],'storage':{'used':3000000000,"
                 "'remaining':3000000000}}}")
            << true << qint64(3000000000) << qint64(6000000000);
        QTest::addRow("no figures")
            << J("{'status':true,'data':{'files':[]}}") << false << qint64(0) << qint64(0);
    }

    void storage() {
        QFETCH(QByteArray, listing);
        QFETCH(bool, shown);
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        SignedIn s(tree("rootDir"), listing);
        QVERIFY(s.window);
        // The listing and the tree are both out by now; the figures come with the listing, so
        // loading has to end before they are read.
        QVERIFY(s.app.server.waitForRequests(2));
        QTRY_VERIFY(!s.controller()->isLoading());

        // The divider is there in every row, with or without figures. Waiting for it first keeps a
        // sidebar that is not drawn yet from passing as a hidden block.
        QTRY_VERIFY(findVisibleItem(s.window, u"storageDivider"_s));
        QCOMPARE(bool(findVisibleItem(s.window, u"storageBlock"_s)), shown);
        if (!shown)
            return;
        QQuickItem *text = findVisibleItem(s.window, u"storageText"_s);
        // Uses the same function as a source for the expected numbers, so this checks which
        // figures are shown and how they are joined, not how a byte count is written.
        QCOMPARE(text->property("text").toString(),
                 byteCountText(used) + u" of "_s + byteCountText(total) + u" used"_s);
        QQuickItem *bar = findVisibleItem(s.window, u"storageBar"_s);
        // The bar gets the byte counts themselves and no ratio, so the row with two zeros needs no
        // division.
        QCOMPARE(bar->property("value").toDouble(), double(used));
        QCOMPARE(bar->property("to").toDouble(), double(total));
    }

    void foldersSectionWaitsForTheTree() {
        // Until the tree arrives there is no "Folders" header.
        AppHarness app(u"T0"_s);
        app.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        // The tree's answer is held back for good, which keeps the window in its waiting state.
        app.server.setRoute("/api/dirList.php", Reply::hang());
        QQuickWindow *waiting = app.openWindow();
        // Both requests have arrived, so the missing header is due to the answer and not to a tree
        // that was never asked for.
        QVERIFY(app.server.waitForRequests(2));
        QVERIFY(findVisibleItem(waiting, u"myDriveButton"_s));
        QVERIFY(!findVisibleItem(waiting, u"foldersHeader"_s));

        // A second app with a tree that does answer is the counterpart: the header comes with it.
        SignedIn s;
        QVERIFY(s.window);
        QTRY_VERIFY(s.row(u"rootDir"_s));
        QVERIFY(findVisibleItem(s.window, u"foldersHeader"_s));
    }

    void searchFieldFilters() {
        SignedIn s;
        QVERIFY(s.window);
        // Both entries must be in before the filter is tried, or the count of 1 below could be an
        // incomplete listing.
        QTRY_COMPARE(s.controller()->filteredFiles()->count(), 2);
        // The window's own field, or the file pane's once that carries the toolbar.
        QQuickItem *field = nullptr;
        // Found by its placeholder text and not by object name, so the field may sit in either
        // place. The last one shown wins.
        for (QQuickItem *item : allItems(s.window->contentItem())) {
            if (isShown(item) && item->property("placeholderText").toString() == u"Search Files")
                field = item;
        }
        QVERIFY(field);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("note"))
            QTest::keyClick(s.window, c);
        QTRY_COMPARE(s.controller()->searchText(), u"note"_s);
        // "note" matches notes.txt and leaves out Photos, which takes the count from 2 to 1.
        QCOMPARE(s.controller()->filteredFiles()->count(), 1);
    }

    void sidebarCommandHidesAndShows() {
        SignedIn s;
        QVERIFY(s.window);
        QVERIFY(findVisibleItem(s.window, u"sidebar"_s));
        // The keys hide the sidebar and the button brings it back, so both ways are used. The
        // button has to stay visible without the sidebar.
        QTest::keyClick(s.window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(!findVisibleItem(s.window, u"sidebar"_s));
        click(findVisibleItem(s.window, u"sidebarToggle"_s));
        QTRY_VERIFY(findVisibleItem(s.window, u"sidebar"_s));
    }

    void newWindowHasItsOwnBrowser() {
        SignedIn s;
        QVERIFY(s.window);
        // Moves the first window away from the root, so the empty folder of the second one shows
        // that it starts afresh.
        s.controller()->setCurrentDir(u"Photos"_s);
        QTest::keyClick(s.window, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(s.app.context.windowCount(), 2);
        // The newest window is the last in the context's list.
        QQuickWindow *second = s.app.context.windows().last();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QQuickItem *view = findItem(second, u"mainView"_s);
        QVERIFY(view);
        auto *other = view->property("controller").value<ContentView *>();
        QVERIFY(other && other != s.controller());
        // Downloads are kept per window as well, so the two controllers must not share a manager.
        QVERIFY(other->downloadManager() != s.controller()->downloadManager());
        QCOMPARE(other->currentDir(), QString());

        // Closing one window leaves the other as it was.
        second->close();
        // The closed window has to leave the context's list; the first one keeps its folder.
        QTRY_COMPARE(s.app.context.windowCount(), 1);
        QCOMPARE(s.controller()->currentDir(), u"Photos"_s);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
