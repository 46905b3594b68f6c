// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// The menu as the user sees it, top to bottom; "-" for a separator.
QStringList shownItems(QObject *menu) {
    QStringList shown;
    // The menu's count takes in items that are not on screen, so the loop walks every position and
    // keeps those that show. What remains can be compared as one list, which checks order and
    // separators along with the texts.
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        // Stays null when the call by name fails or yields no item, which the check below skips
        // instead of reading from it.
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        // An item counts as shown only if it is visible and also takes up height, so one collapsed
        // to nothing is left out like a hidden one.
        if (!item || !item->isVisible() || item->height() <= 0)
            continue;
        const bool separator = item->objectName() == u"menuSeparator";
        shown.append(separator ? u"-"_s : item->property("text").toString());
    }
    return shown;
}

} // namespace

// The entry context menu: which items an entry gets, what each does, and the copied link.
class FilePaneMenuTest : public QObject {
    Q_OBJECT

private slots:
    void itemsForEachKindOfEntry_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QStringList>("items");

        const QString open = u"Open"_s, download = u"Download"_s, share = u"Share"_s,
                      unshare = u"Unshare"_s, copy = u"Copy Share Link"_s, rename = u"Rename"_s,
                      del = u"Delete"_s, sep = u"-"_s;
        QTest::addRow("file") << Entry{u"f.txt"_s}
                              << QStringList{download, sep, share, sep, rename, del};
        // A token alone does not make an entry shared: the expected items equal those of the plain
        // file, with Share offered and no link to copy.
        QTest::addRow("unshared file with a token")
            << Entry{u"f.txt"_s, false, false, u"tok"_s}
            << QStringList{download, sep, share, sep, rename, del};
        QTest::addRow("shared file with a token")
            << Entry{u"f.txt"_s, false, true, u"tok"_s}
            << QStringList{download, sep, unshare, copy, sep, rename, del};
        // The counterpart of the row above: shared but with no token, so Unshare is offered while
        // the copy item is gone, as there is nothing to build a link from.
        QTest::addRow("shared file without a token")
            << Entry{u"f.txt"_s, false, true}
            << QStringList{download, sep, unshare, sep, rename, del};
        QTest::addRow("folder") << Entry{u"Docs"_s, true}
                                << QStringList{open, download, sep, share, sep, rename, del};
        QTest::addRow("shared folder with a token")
            << Entry{u"Docs"_s, true, true, u"tok"_s}
            << QStringList{open, download, sep, unshare, copy, sep, rename, del};
    }

    void itemsForEachKindOfEntry() {
        QFETCH(Entry, entry);
        QFETCH(QStringList, items);

        // Each row runs once in the list and once in the grid, on a new fixture each time, so both
        // presentations are held to the same items.
        for (bool grid : {false, true}) {
            PaneFixture f({entry});
            if (grid)
                f.controller->setViewMode(ViewMode::grid);
            QVERIFY(f.show());
            QObject *menu = f.openContextMenu(entry.filename, grid);
            QVERIFY(menu);
            QCOMPARE(shownItems(menu), items);
        }
    }

    // The entry opened last fills the one shared menu: a stale entry must not linger.
    void menuFollowsTheEntryClicked() {
        // The shared folder shows eight lines and the plain file six. Open, Unshare or Copy Share
        // Link left over from the folder would therefore show up in the final comparison.
        PaneFixture f({{u"Docs"_s, true, true, u"tok"_s}, {u"f.txt"_s}});
        QVERIFY(f.show());
        QObject *menu = f.openContextMenu(u"Docs"_s, false);
        QVERIFY(menu);
        QTest::keyClick(&f.view, Qt::Key_Escape);
        // The second opening starts only once the first menu is fully gone, so what is read later
        // cannot be the first menu still on screen.
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(f.openContextMenu(u"f.txt"_s, false));
        // Reads through the pointer from the first opening, which holds because both entries use
        // the same menu object.
        QCOMPARE(shownItems(menu), (QStringList{u"Download"_s, u"-"_s, u"Share"_s, u"-"_s,
                                                u"Rename"_s, u"Delete"_s}));
    }

    void itemActions_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QByteArray>("endpoint"); // empty: no change request
        QTest::addColumn<Fields>("fields");
        // The button of the question the item asks first; empty when it asks none.
        QTest::addColumn<QString>("answer");

        QTest::addRow("delete") << u"menuDelete"_s << Entry{u"a.txt"_s} << QByteArray("delete.php")
                                << Fields{{u"token"_s, u"T0K"_s},
                                          {u"filename"_s, u"a.txt"_s},
                                          {u"dir"_s, u"X"_s}}
                                << u"deleteQuestionAccept"_s;
        // Sharing and unsharing go to the same endpoint and differ only in the "share" field, so
        // that field is what tells the two rows apart.
        QTest::addRow("share") << u"menuShare"_s << Entry{u"a.txt"_s} << QByteArray("chmod.php")
                               << Fields{{u"token"_s, u"T0K"_s},
                                         {u"dir"_s, u"X"_s},
                                         {u"filename"_s, u"a.txt"_s},
                                         {u"share"_s, u"true"_s}}
                               << QString();
        // The entry's own token is "t" but the form must carry "T0K": the token sent with a change
        // is not the entry's share token.
        QTest::addRow("unshare") << u"menuUnshare"_s << Entry{u"a.txt"_s, false, true, u"t"_s}
                                 << QByteArray("chmod.php")
                                 << Fields{{u"token"_s, u"T0K"_s},
                                           {u"dir"_s, u"X"_s},
                                           {u"filename"_s, u"a.txt"_s},
                                           {u"share"_s, u"false"_s}}
                                 << QString();
    }

    void itemActions() {
        QFETCH(QString, item);
        QFETCH(Entry, entry);
        QFETCH(QByteArray, endpoint);
        QFETCH(Fields, fields);
        QFETCH(QString, answer);

        PaneFixture f({entry});
        // Must match the "dir" field that the rows above expect.
        f.controller->setCurrentDir(u"X"_s);
        QVERIFY(f.show());
        QVERIFY(f.openContextMenu(entry.filename, false));
        // Drops what loading the pane has sent, so that the exact counts below see only requests
        // that follow the click.
        f.server.takeRequests();
        f.click(f.item(item));
        if (!answer.isEmpty()) {
            QQuickItem *button = nullptr;
            // Looks the button up afresh on each try, as it may not exist yet, and waits until it
            // has a width, since a click needs an area to land on.
            QTRY_VERIFY((button = f.item(answer)) && button->isVisible() && button->width() > 0);
            // Nothing may be sent before the answer: a wrongly early request arrives here.
            QTest::qWait(100);
            QVERIFY(f.requestsTo(endpoint).isEmpty());
            f.click(button);
        }
        QTRY_COMPARE(f.requestsTo(endpoint).size(), 1);
        QCOMPARE(f.requestsTo(endpoint).first().formFields(), fields);
        // Every change lists the folder again.
        QTRY_COMPARE(f.requestsTo("viewAll.php").size(), 1);
    }

    // The three uses share one pane, so each must leave it fit for the next: the rename is
    // cancelled, and opening the folder comes last because it changes the directory.
    void openDownloadAndRename() {
        PaneFixture f({{u"Docs"_s, true}, {u"a.txt"_s}});
        f.controller->setCurrentDir(u"X"_s);
        QVERIFY(f.show());

        QVERIFY(f.openContextMenu(u"a.txt"_s, false));
        f.click(f.item(u"menuDownload"_s));
        QTRY_COMPARE(f.saves.offered, QStringList{u"a.txt"_s});

        QVERIFY(f.openContextMenu(u"a.txt"_s, false));
        f.click(f.item(u"menuRename"_s));
        QObject *dialog = f.object(u"renameDialog"_s);
        // "opened" turns true only when the dialog has finished opening, whereas "visible" is
        // already true during the transition. After Cancel, "visible" is the one to wait on, as it
        // turns false when closing is over.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(f.item(u"renameDialogField"_s)->property("text").toString(), u"a.txt"_s);
        f.click(f.item(u"renameDialogCancel"_s));
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QVERIFY(f.openContextMenu(u"Docs"_s, false));
        f.click(f.item(u"menuOpen"_s));
        QCOMPARE(f.controller->currentDir(), u"X/Docs"_s);
    }

    void copyShareLink_data() {
        QTest::addColumn<QString>("token");
        QTest::addRow("plain") << u"Ab12cD"_s;
        // Percent-encoding would turn "+", "/" and "=" into escapes. The expected text is the
        // share root followed by the raw token, so any encoding fails this row.
        QTest::addRow("base64 signs stay as they are") << u"a+b/c=="_s;
        QTest::addRow("url-safe") << u"x-y_z"_s;
    }

    void copyShareLink() {
        QFETCH(QString, token);

        // The entry is both shared and has a token, as the copy item appears only then.
        PaneFixture f({{u"a.txt"_s, false, true, token}});
        QVERIFY(f.show());
        // Whatever the clipboard held, of any type, is replaced by the link alone.
        auto *previous = new QMimeData;
        previous->setData(u"application/x-other"_s, "opaque");
        previous->setHtml(u"<b>old</b>"_s);
        // The clipboard takes ownership of the data, so the test does not delete it and must not
        // use the pointer once the link has replaced it.
        QGuiApplication::clipboard()->setMimeData(previous);

        QVERIFY(f.openContextMenu(u"a.txt"_s, false));
        f.server.takeRequests();
        f.click(f.item(u"menuCopyShareLink"_s));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kShareRoot) + token);
        // Fetched only after the text has matched, because the clipboard owns this object and may
        // replace it when its content changes.
        const QMimeData *now = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!now->hasFormat(u"application/x-other"_s));
        QVERIFY(!now->hasHtml());
        // Copying the link asks the service nothing: a wrongly sent request arrives here.
        QTest::qWait(100);
        // Counts requests to any endpoint, so it would catch more than a folder listing.
        QCOMPARE(f.server.requests().size(), 0);
    }
};

QTEST_MAIN(FilePaneMenuTest)
#include "tst_filepane_menu.moc"
