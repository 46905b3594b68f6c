// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"

#include <QColor>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Listed in name order, which the runs selected with Shift rely on: from b to d takes in c as
// well.
const QList<Entry> kFiles = {
    {u"a.txt"_s}, {u"b.txt"_s}, {u"c.txt"_s}, {u"d.txt"_s}, {u"e.txt"_s},
};

// One step of a selection test. It holds the bare entry name, and the test adds the row or cell
// prefix, so the same steps serve both presentations.
struct Click {
    QString name;
    Qt::KeyboardModifiers modifiers;
};

// Works on its own copy, so the caller's list keeps its order. It lets selections be compared by
// content, whatever order the entries were picked in.
QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// A test data column needs a type declared to Qt's meta-type system, and a list of an undeclared
// struct is not covered by itself. The macro specialises a Qt template, so it has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(QList<Click>)

// What the list and the grid show and how they select.
class FilePanePresentationTest : public QObject {
    Q_OBJECT

private slots:
    void sizeSliderOnlyInGrid() {
        PaneFixture f(kFiles);
        QVERIFY(f.show());
        QQuickItem *slider = f.item(u"sizeSlider"_s);
        QQuickItem *divider = f.item(u"sizeDivider"_s);
        QVERIFY(slider && divider);
        // Both items exist in list mode and are merely hidden, so the pointers taken here stay in
        // use through both switches of mode.
        QVERIFY(!slider->isVisible());
        QVERIFY(!divider->isVisible());

        f.click(f.item(u"gridModeButton"_s));
        QCOMPARE(f.controller->viewMode(), ViewMode::grid);
        QTRY_VERIFY(slider->isVisible());
        QVERIFY(divider->isVisible());

        // The slider writes the controller's icon size, and the grid follows it.
        const QPointF end = slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2));
        // Clicks one pixel inside the right end, in scene coordinates because the event goes to
        // the whole view. The exact size depends on the slider's geometry, so the next line asks
        // only for more than 150.
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, end.toPoint());
        QTRY_VERIFY(f.controller->iconSize() > 150);
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = f.item(u"cellName"_s)));
        // The name is 16 wider than the icon, so an icon size of 160 makes it 176. The wait gives
        // the grid time to take over the new size.
        QTRY_COMPARE(name->width(), f.controller->iconSize() + 16);

        f.click(f.item(u"listModeButton"_s));
        QTRY_VERIFY(!slider->isVisible());
    }

    void emptyMessageFollowsTheUnfilteredListing_data() {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("message");

        for (bool grid : {false, true}) {
            const char *mode = grid ? "grid" : "list";
            QTest::addRow("%s: empty folder", mode) << QList<Entry>() << QString() << grid << true;
            // A search text does not change the outcome for an empty folder: the message still
            // shows.
            QTest::addRow("%s: empty folder, searching", mode)
                << QList<Entry>() << u"x"_s << grid << true;
            // Nothing is left to show here either, but the folder itself has entries, so calling
            // it empty would be wrong and the bare list or grid stays visible.
            QTest::addRow("%s: search matches nothing", mode)
                << kFiles << u"zzz"_s << grid << false;
            QTest::addRow("%s: entries shown", mode) << kFiles << QString() << grid << false;
        }
    }

    void emptyMessageFollowsTheUnfilteredListing() {
        QFETCH(QList<Entry>, entries);
        QFETCH(QString, search);
        QFETCH(bool, grid);
        QFETCH(bool, message);

        PaneFixture f(entries);
        f.controller->setSearchText(search);
        if (grid)
            f.controller->setViewMode(ViewMode::grid);
        QVERIFY(f.show());
        QQuickItem *empty = f.item(u"emptyState"_s);
        QVERIFY(empty);
        QCOMPARE(empty->isVisible(), message);
        QQuickItem *presentation = f.item(grid ? u"fileGrid"_s : u"fileList"_s);
        // The list or grid may be hidden or not exist at all while the message shows, so a null
        // item counts as not visible. Exactly one of message and presentation is on screen.
        QCOMPARE(presentation != nullptr && presentation->isVisible(), !message);
    }

    void loadingOverlayWhileListing() {
        PaneFixture f(kFiles);
        QVERIFY(f.show());
        QQuickItem *overlay = f.item(u"loadingOverlay"_s);
        QVERIFY(overlay);
        // The overlay of the first load has to be gone first, or the check after the refresh could
        // pass on that one.
        QTRY_VERIFY(!overlay->isVisible());
        // The delay holds the listing back for 600 ms, long enough for the repeated check to catch
        // the overlay while it is up.
        f.server.setRoute("/api/viewAll.php",
                          Reply::envelope(listingJson(kFiles), kOffset).withDelay(600));
        f.click(f.item(u"refreshButton"_s));
        QTRY_VERIFY(overlay->isVisible());
        // Over the content, not instead of it: the rows stay while the folder reloads.
        QVERIFY(f.item(u"row_a.txt"_s));
        QVERIFY(f.settle());
        QTRY_VERIFY(!overlay->isVisible());
    }

    void gridMarksTheSelectedCells() {
        PaneFixture f(kFiles);
        f.controller->setViewMode(ViewMode::grid);
        QVERIFY(f.show());
        QQuickItem *a = nullptr;
        QTRY_VERIFY((a = f.item(u"cell_a.txt"_s)));
        QQuickItem *c = f.item(u"cell_c.txt"_s);

        f.click(a);
        QCOMPARE(f.controller->selection(), QStringList{u"a.txt"_s});
        // QTest stamps each click a double-click interval after the one before, so clicks in a
        // row stay single clicks without waiting in real time.
        f.click(c, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(sorted(f.controller->selection()), (QStringList{u"a.txt"_s, u"c.txt"_s}));
        // A plain click drops c and keeps a, which leaves one cell that has just lost its mark
        // beside one that still has it.
        f.click(a);
        QCOMPARE(f.controller->selection(), QStringList{u"a.txt"_s});

        // The cell that lost the selection loses its outline and its tint.
        auto outline = [&](QQuickItem *cell) {
            // A rectangle's border is a grouped property, reached as an object of its own, so its
            // colour takes a second lookup.
            return cell->findChild<QQuickItem *>(u"cellOutline"_s)
                ->property("border")
                .value<QObject *>()
                ->property("color")
                .value<QColor>();
        };
        auto tint = [&](QQuickItem *cell) {
            return cell->findChild<QQuickItem *>(u"cellCard"_s)->property("color").value<QColor>();
        };
        // Only the alpha is compared: 0 means nothing is drawn, above 0 means a mark is there. The
        // colours themselves can change without breaking the test.
        QCOMPARE(outline(c).alpha(), 0);
        QCOMPARE(tint(c).alpha(), 0);
        QVERIFY(outline(a).alpha() > 0);
        QVERIFY(tint(a).alpha() > 0);
    }

    void selectsWithModifiers_data() {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QList<Click>>("clicks");
        QTest::addColumn<QStringList>("expected");

        const auto none = Qt::NoModifier;
        const auto ctrl = Qt::ControlModifier;
        const auto shift = Qt::ShiftModifier;
        for (const bool grid : {false, true}) {
            const char *mode = grid ? "grid" : "list";
            QTest::addRow("%s: click replaces", mode)
                << grid << QList<Click>{{u"a.txt"_s, none}, {u"c.txt"_s, none}}
                << QStringList{u"c.txt"_s};
            QTest::addRow("%s: ctrl adds", mode)
                << grid << QList<Click>{{u"a.txt"_s, none}, {u"c.txt"_s, ctrl}}
                << QStringList{u"a.txt"_s, u"c.txt"_s};
            // The second Ctrl click on a toggles it off again, so of a and c only c remains.
            QTest::addRow("%s: ctrl twice removes", mode)
                << grid << QList<Click>{{u"a.txt"_s, none}, {u"c.txt"_s, ctrl}, {u"a.txt"_s, ctrl}}
                << QStringList{u"c.txt"_s};
            // The run includes c, which is never clicked. The next row clicks the same ends in
            // reverse and must select the same three entries.
            QTest::addRow("%s: shift selects the run down", mode)
                << grid << QList<Click>{{u"b.txt"_s, none}, {u"d.txt"_s, shift}}
                << QStringList{u"b.txt"_s, u"c.txt"_s, u"d.txt"_s};
            QTest::addRow("%s: shift selects the run up", mode)
                << grid << QList<Click>{{u"d.txt"_s, none}, {u"b.txt"_s, shift}}
                << QStringList{u"b.txt"_s, u"c.txt"_s, u"d.txt"_s};
            // The plain click anchors the run at c. Shift on e selects c to e, then Shift on a
            // selects a to c, so d and e drop out again. Had the anchor moved to e, all five would
            // be selected.
            QTest::addRow("%s: shift again moves the run's far end, not the anchor", mode)
                << grid
                << QList<Click>{{u"c.txt"_s, none}, {u"e.txt"_s, shift}, {u"a.txt"_s, shift}}
                << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s};
            // The Ctrl click moves the anchor to d, so the last click adds d to e and keeps a.
            // With the anchor still at a, b and c would be selected too.
            QTest::addRow("%s: ctrl+shift adds a run", mode)
                << grid
                << QList<Click>{{u"a.txt"_s, none}, {u"d.txt"_s, ctrl}, {u"e.txt"_s, ctrl | shift}}
                << QStringList{u"a.txt"_s, u"d.txt"_s, u"e.txt"_s};
        }
    }

    void selectsWithModifiers() {
        QFETCH(bool, grid);
        QFETCH(QList<Click>, clicks);
        QFETCH(QStringList, expected);

        PaneFixture f(kFiles);
        if (grid)
            f.controller->setViewMode(ViewMode::grid);
        QVERIFY(f.show());
        const QString prefix = grid ? u"cell_"_s : u"row_"_s;
        // Waits for the first entry's row or cell to be created before the clicks look up theirs
        // without retrying.
        QTRY_VERIFY(f.item(prefix + kFiles.first().filename));
        for (const Click &click : clicks) {
            QQuickItem *row = f.item(prefix + click.name);
            // A missing row stops the test here with the name of the entry, before the null
            // pointer reaches the click.
            QVERIFY2(row, qPrintable(click.name));
            // Each click is stamped a double-click interval after the one before: never a
            // double click.
            f.click(row, Qt::LeftButton, click.modifiers);
        }
        QCOMPARE(sorted(f.controller->selection()), sorted(expected));
        // The controller's selection and the highlight on screen are checked apart, and unselected
        // entries are included, so a highlight left behind fails as well.
        for (const Entry &e : kFiles) {
            const bool highlighted = f.item(prefix + e.filename)->property("selected").toBool();
            QCOMPARE(highlighted, expected.contains(e.filename));
        }
    }

    void rowDetailLine_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("tag");
        QTest::addColumn<QString>("detail");

        // A folder shows the word "Folder" in place of a size. It has no token here and still gets
        // the tag, so the tag depends on the shared flag alone.
        QTest::addRow("shared folder") << Entry{u"Team"_s, true, true} << true << u"Folder"_s;
        // 1,500,000 divided by 1,000,000 gives 1.5; units of 1024 would give about 1.4.
        QTest::addRow("file in decimal units")
            << Entry{u"big.bin"_s, false, false, {}, 1500000} << false << u"1.5 MB"_s;
        // One below 1000, so it is still written out in bytes and not as a fraction of a larger
        // unit.
        QTest::addRow("shared file")
            << Entry{u"s.txt"_s, false, true, u"tok"_s, 999} << true << u"999 bytes"_s;
    }

    void rowDetailLine() {
        QFETCH(Entry, entry);
        QFETCH(bool, tag);
        QFETCH(QString, detail);

        PaneFixture f({entry});
        QVERIFY(f.show());
        QQuickItem *row = f.item(u"row_"_s + entry.filename);
        QVERIFY(row);
        QCOMPARE(row->findChild<QQuickItem *>(u"sharedTag"_s)->isVisible(), tag);
        QCOMPARE(row->findChild<QQuickItem *>(u"rowDetail"_s)->property("text").toString(), detail);
        // None of the entries gives a date, so the year looked for below has to agree with the one
        // the fixture supplies by default.
        const QString date =
            row->findChild<QQuickItem *>(u"rowDate"_s)->property("text").toString();
        // Date only: the year is there and no time of day.
        QVERIFY2(date.contains(u"2025"_s) && !date.contains(u':'), qPrintable(date));
    }

    // On a selected row the tag is drawn in white, as its blue would vanish into the highlight.
    void sharedTagTurnsWhiteOnSelectedRow() {
        PaneFixture f({Entry{u"s.txt"_s, false, true, u"tok"_s}});
        QVERIFY(f.show());
        QQuickItem *row = f.item(u"row_s.txt"_s);
        QVERIFY(row);
        QQuickItem *tag = row->findChild<QQuickItem *>(u"sharedTag"_s);
        QVERIFY(tag);
        // The tag must not be white to begin with, or the check after the click would prove
        // nothing.
        QVERIFY(tag->property("ink").value<QColor>() != QColor(Qt::white));
        f.click(row);
        QTRY_VERIFY(row->property("selected").toBool());
        QCOMPARE(tag->property("ink").value<QColor>(), QColor(Qt::white));
    }

    void gridCellScalesWithIconSize_data() {
        QTest::addColumn<double>("size");
        QTest::addRow("smallest") << 48.0;
        QTest::addRow("start") << 80.0;
        QTest::addRow("largest") << 160.0;
    }

    void gridCellScalesWithIconSize() {
        QFETCH(double, size);

        PaneFixture f({{u"Team"_s, true, true, u"t"_s}});
        f.controller->setViewMode(ViewMode::grid);
        f.controller->setIconSize(size);
        QVERIFY(f.show());
        QQuickItem *cell = nullptr;
        QTRY_VERIFY((cell = f.item(u"cell_Team"_s)));
        // The widths follow from the icon size: 48 gives a name 64 wide, 80 gives 96 and 160 gives
        // 176.
        QCOMPARE(cell->findChild<QQuickItem *>(u"cellName"_s)->width(), size + 16);
        QQuickItem *badge = cell->findChild<QQuickItem *>(u"sharingBadge"_s);
        QVERIFY(badge->isVisible());
        // The badge grows with the icon, 12 at size 80 and 24 at size 160. Comparing doubles with
        // QCOMPARE allows for rounding.
        QCOMPARE(badge->property("symbolSize").toDouble(), 0.15 * size);
        QCOMPARE(cell->findChild<QQuickItem *>(u"fileIcon"_s)->width(), size);
    }

    void sortAndSearchFromTheToolbar() {
        PaneFixture f({{u"big.txt"_s, false, false, {}, 900},
                       {u"Zeta"_s, true},
                       {u"small.txt"_s, false, false, {}, 5},
                       {u"mid.bin"_s, false, false, {}, 50}});
        QVERIFY(f.show());
        // Reads the rows anew on each call, so a retried comparison sees the list as it changes
        // and not a snapshot.
        auto order = [&] {
            QStringList names;
            for (QQuickItem *row : f.items(u"row_"_s))
                names.append(row->property("filename").toString());
            return names;
        };
        // The entries were given in a mixed order; at the start the folder comes first and the
        // files follow by name.
        QCOMPARE(order(), (QStringList{u"Zeta"_s, u"big.txt"_s, u"mid.bin"_s, u"small.txt"_s}));

        // Must return nothing, because the Qt Test checks inside leave through a plain return when
        // they fail. That ends this lambda and not the test around it.
        auto choose = [&](const QString &item, bool inSortBy) {
            f.click(f.item(u"sortButton"_s));
            QObject *menu = f.object(u"sortMenu"_s);
            QVERIFY(f.waitForMenu(menu));
            // The sort keys sit in a submenu that has to be opened first, while the direction is
            // an item of the main sort menu.
            if (inSortBy) {
                // The first item of the menu opens the "Sort By" choice.
                QQuickItem *opener = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, opener),
                                          Q_ARG(int, 0));
                QVERIFY(opener);
                f.click(opener);
                QObject *sub = f.object(u"sortByMenu"_s);
                QVERIFY(f.waitForMenu(sub));
            }
            f.click(f.item(item));
            // The menu has to be closed again before the next call, which begins by clicking the
            // sort button.
            QTRY_VERIFY(!menu->property("visible").toBool());
        };
        choose(u"sortBySize"_s, true);
        QCOMPARE(f.controller->sortOption(), SortOption::size);
        // Ascending by size puts 5, 50 and 900 in turn, with the folder still ahead of the files.
        QTRY_COMPARE(order(), (QStringList{u"Zeta"_s, u"small.txt"_s, u"mid.bin"_s, u"big.txt"_s}));
        choose(u"sortDescending"_s, false);
        QCOMPARE(f.controller->sortOrder(), SortOrder::descending);
        // Only the files turn round; the folder stays on top. The result equals the starting order
        // by name, so it is the comparison before this one that shows the size sort took effect.
        QTRY_COMPARE(order(), (QStringList{u"Zeta"_s, u"big.txt"_s, u"mid.bin"_s, u"small.txt"_s}));

        f.click(f.item(u"searchField"_s));
        // Upper case on purpose: it must match the lower-case ".txt" names. The two matches keep
        // the chosen sort, with 900 before 5.
        f.type(u".TXT"_s);
        QCOMPARE(f.controller->searchText(), u".TXT"_s);
        QTRY_COMPARE(order(), (QStringList{u"big.txt"_s, u"small.txt"_s}));
    }

    void droppedFilesUploadInOrder() {
        PaneFixture f(kFiles);
        QVERIFY(f.show());
        QList<QUrl> urls;
        // The names are not in alphabetical order, since "three" would sort before "two". A list
        // sorted by name would therefore fail the order check below.
        for (const QString &name : {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}) {
            // Lives for one turn of the loop, so it is closed and its content written out before
            // the drop makes the pane read it.
            QFile file(f.dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            urls.append(QUrl::fromLocalFile(file.fileName()));
        }
        f.server.takeRequests();

        // The drag events only point to this data and do not own it, so it has to outlive all
        // three of them and is deleted by the test itself.
        auto *mime = new QMimeData;
        mime->setUrls(urls);
        // In view coordinates; the point must lie over the area that takes drops, or the drop
        // would not be accepted.
        const QPointF at(550, 400);
        // Enter, move and drop go out in the order a real drag sends them. Qt Quick picks the
        // receiving item from the events before the drop, so a drop on its own would reach nobody.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&f.view, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&f.view, &move);
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&f.view, &drop);
        QVERIFY(drop.isAccepted());

        // The uploads run side by side, so the list, not the wire, shows the order they began in.
        QTRY_COMPARE(f.uploads.uploads().size(), qsizetype(3));
        QStringList started;
        for (const UploadTask &task : f.uploads.uploads())
            started.append(task.filename);
        QCOMPARE(started, (QStringList{u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}));
        // Waits for the three requests to arrive, as a task in the list does not yet prove that
        // its file was sent.
        QTRY_COMPARE(f.requestsTo("upload.php").size(), 3);
        delete mime;
    }
};

QTEST_MAIN(FilePanePresentationTest)
#include "tst_filepane_presentation.moc"
