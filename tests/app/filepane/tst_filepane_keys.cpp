// SPDX-License-Identifier: Apache-2.0
#include "PaneFixture.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Makes a folder entry by setting the two fields by name; the plain files in the list below need
// just a filename in braces.
Entry folder(const QString &name) {
    Entry e;
    e.filename = name;
    e.isfolder = true;
    return e;
}

// Listed by name: a folder first, then seven files.
const QList<Entry> kEntries = {
    folder(u"Docs"_s), {u"a.txt"_s}, {u"b.txt"_s}, {u"c.txt"_s},
    {u"d.txt"_s},      {u"e.txt"_s}, {u"f.txt"_s}, {u"g.txt"_s},
};

// One key press. The default modifier lets the tables write {Qt::Key_Down} for a plain key and
// name a modifier only where one is held.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Takes the list by value and sorts that copy, so the caller's list keeps its order. Used on both
// sides of a comparison where the order of the names does not matter.
QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The object behind the pane's dialogs: the tests read deleteCount, renameTarget and the "showing"
// flags from it by property name.
QObject *paneState(PaneFixture &f) {
    return f.root()->property("paneState").value<QObject *>();
}

// The list (or grid) holds the keyboard once the folder is shown, without any click.
bool showWithKeyboard(PaneFixture &f, bool grid = false, QSize size = {1100, 750}) {
    // The mode is set before the pane is shown, so the view that takes the focus is already the
    // one under test.
    if (grid)
        f.controller->setViewMode(ViewMode::grid);
    if (!f.show(size))
        return false;
    const QString view = grid ? u"fileGrid"_s : u"fileList"_s;
    // Both conditions are needed: without focus the keys would go elsewhere, and without entries
    // they would have nothing to move to. The item is looked up again at each try, since it may
    // not exist at first.
    return QTest::qWaitFor([&] {
        QQuickItem *item = f.item(view);
        return item && item->hasActiveFocus() && f.controller->filteredFiles()->count() > 0;
    });
}

// Sends the keys to the window, not to an item, so whatever holds the focus gets them, as with a
// real keyboard. It does not wait for what they set off; callers do that.
void press(PaneFixture &f, const QList<Key> &keys) {
    for (const Key &k : keys)
        QTest::keyClick(&f.view, k.key, k.modifiers);
}

} // namespace

// Lets a list of keys travel through QVariant, which the addColumn and QFETCH of the tables below
// rest on.
Q_DECLARE_METATYPE(QList<Key>)

// The file pane from the keyboard alone: moving and extending the current entry in the list and
// the grid, and the keys that act on it or on the pane.
class FilePaneKeysTest : public QObject {
    Q_OBJECT

private slots:
    // Current entry and selection are separate columns because Ctrl moves the first without
    // touching the second. The entries stand in the order Docs, a.txt to g.txt, and each row
    // starts with nothing current.
    void movesAndSelects_data() {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QList<Key>>("keys");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("selection");

        const auto shift = Qt::ShiftModifier;
        const auto ctrl = Qt::ControlModifier;
        // The first Down lands on Docs, not on the entry after it. That is why many rows below
        // spend one Down just to reach the top.
        QTest::addRow("list: first Down takes the top entry")
            << false << QList<Key>{{Qt::Key_Down}} << u"Docs"_s << QStringList{u"Docs"_s};
        // Three Downs go to Docs, a.txt and b.txt; Up then returns to a.txt.
        QTest::addRow("list: Down, Down, Up")
            << false << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Up}}
            << u"a.txt"_s << QStringList{u"a.txt"_s};
        QTest::addRow("list: Up at the top stays")
            << false << QList<Key>{{Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_Up}} << u"Docs"_s
            << QStringList{u"Docs"_s};
        QTest::addRow("list: End, then Down stays at the bottom")
            << false << QList<Key>{{Qt::Key_End}, {Qt::Key_Down}} << u"g.txt"_s
            << QStringList{u"g.txt"_s};
        QTest::addRow("list: Home") << false << QList<Key>{{Qt::Key_End}, {Qt::Key_Home}}
                                    << u"Docs"_s << QStringList{u"Docs"_s};
        QTest::addRow("list: Left and Right move nothing")
            << false << QList<Key>{{Qt::Key_Down}, {Qt::Key_Right}, {Qt::Key_Left}} << u"Docs"_s
            << QStringList{u"Docs"_s};
        // Two plain Downs make a.txt the anchor; three with Shift reach d.txt, and both ends
        // count, hence four.
        QTest::addRow("list: Shift+Down three times selects four")
            << false
            << QList<Key>{{Qt::Key_Down},
                          {Qt::Key_Down},
                          {Qt::Key_Down, shift},
                          {Qt::Key_Down, shift},
                          {Qt::Key_Down, shift}}
            << u"d.txt"_s << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s, u"d.txt"_s};
        // The anchor is b.txt. Shift+Down adds c.txt, the first Shift+Up drops it again, and the
        // second passes the anchor to a.txt, leaving a.txt and b.txt.
        QTest::addRow("list: Shift+Up back over the anchor")
            << false << QList<Key>{{Qt::Key_Down},        {Qt::Key_Down},      {Qt::Key_Down},
                                   {Qt::Key_Down, shift}, {Qt::Key_Up, shift}, {Qt::Key_Up, shift}}
            << u"a.txt"_s << QStringList{u"a.txt"_s, u"b.txt"_s};
        QTest::addRow("list: Shift+End from the top")
            << false << QList<Key>{{Qt::Key_Home}, {Qt::Key_End, shift}} << u"g.txt"_s
            << QStringList{u"Docs"_s,  u"a.txt"_s, u"b.txt"_s, u"c.txt"_s,
                           u"d.txt"_s, u"e.txt"_s, u"f.txt"_s, u"g.txt"_s};
        // Docs is selected by the plain Down. Ctrl then passes a.txt, which stays unselected, and
        // stops on b.txt, which Ctrl+Space adds to Docs.
        QTest::addRow("list: Ctrl moves without selecting, Ctrl+Space adds")
            << false
            << QList<Key>{{Qt::Key_Down},
                          {Qt::Key_Down, ctrl},
                          {Qt::Key_Down, ctrl},
                          {Qt::Key_Space, ctrl}}
            << u"b.txt"_s << QStringList{u"Docs"_s, u"b.txt"_s};
        // Selecting all leaves the current entry where it was, on Docs.
        QTest::addRow("list: Ctrl+A selects every entry")
            << false << QList<Key>{{Qt::Key_Down}, {Qt::Key_A, ctrl}} << u"Docs"_s
            << QStringList{u"Docs"_s,  u"a.txt"_s, u"b.txt"_s, u"c.txt"_s,
                           u"d.txt"_s, u"e.txt"_s, u"f.txt"_s, u"g.txt"_s};
        QTest::addRow("list: Page Down goes to the bottom of a short folder")
            << false << QList<Key>{{Qt::Key_PageDown}, {Qt::Key_PageDown}} << u"g.txt"_s
            << QStringList{u"g.txt"_s};

        // The pane is 1100 points wide: the grid shows all eight in one row.
        QTest::addRow("grid: Right, Right, Left")
            << true << QList<Key>{{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Left}}
            << u"a.txt"_s << QStringList{u"a.txt"_s};
        QTest::addRow("grid: Up in the top row stays")
            << true << QList<Key>{{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Up}} << u"a.txt"_s
            << QStringList{u"a.txt"_s};
        // The first Right takes Docs, which becomes the anchor; two more with Shift reach b.txt.
        QTest::addRow("grid: Shift+Right extends")
            << true << QList<Key>{{Qt::Key_Right}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}
            << u"b.txt"_s << QStringList{u"Docs"_s, u"a.txt"_s, u"b.txt"_s};
        QTest::addRow("grid: End then Home") << true << QList<Key>{{Qt::Key_End}, {Qt::Key_Home}}
                                             << u"Docs"_s << QStringList{u"Docs"_s};
    }

    // Builds a new pane for each row, so no anchor or current entry is carried over from the row
    // before.
    void movesAndSelects() {
        QFETCH(bool, grid);
        QFETCH(QList<Key>, keys);
        QFETCH(QString, current);
        QFETCH(QStringList, selection);

        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f, grid));
        press(f, keys);
        // Compared regardless of order: the rows state which entries are selected, not in which
        // order the controller holds them.
        QCOMPARE(sorted(f.controller->selection()), sorted(selection));
        const QString prefix = grid ? u"cell_"_s : u"row_"_s;
        // The current entry is ringed, and only that one.
        for (const Entry &e : kEntries) {
            QQuickItem *item = f.item(prefix + e.filename);
            QVERIFY2(item, qPrintable(e.filename));
            // Checked on all eight entries, so a ring left behind on an earlier entry fails just
            // as a missing one does.
            QCOMPARE(item->property("isCurrent").toBool(), e.filename == current);
        }
    }

    // Down by a whole row of the grid, with the columns the window gives it: a narrow window
    // holds the eight entries in more than one row.
    void gridDownMovesByARow() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f, true, {600, 750}));
        // Read from the grid itself, as the number depends on how many cells fit the 600 point
        // width.
        const int columns = f.item(u"fileGrid"_s)->property("columnCount").toInt();
        // With one column a row would be the same step as a single entry, and with eight or more
        // nothing would lie below the first row. Either would make the test prove nothing.
        QVERIFY(columns > 1 && columns < kEntries.size());
        press(f, {{Qt::Key_Right}, {Qt::Key_Down}});
        // Right takes index 0, and a row further down is index 0 + columns: with 4 columns that is
        // index 4, d.txt.
        QCOMPARE(f.controller->selection(), QStringList{kEntries.at(columns).filename});
        // No entry below: the current one stays.
        press(f, {{Qt::Key_Down}});
        // With 4 columns another row down would be index 8, past the last entry at 7, so the
        // selection must not change.
        QCOMPARE(f.controller->selection(), QStringList{kEntries.at(columns).filename});
    }

    // A shift-click continues from the entry the keys left current, as in a file manager.
    void shiftClickExtendsFromTheKeyboardsEntry() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // The second Down leaves a.txt current, and the shift-click measures its range from there.
        press(f, {{Qt::Key_Down}, {Qt::Key_Down}});
        f.click(f.item(u"row_c.txt"_s), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(sorted(f.controller->selection()),
                 (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
        // And the click moves the current entry, so the keys go on from there.
        press(f, {{Qt::Key_Down}});
        // A plain Down from c.txt selects d.txt alone and lets go of the three selected before.
        QCOMPARE(f.controller->selection(), QStringList{u"d.txt"_s});
    }

    void enterOpensAFolderAndBackspaceComesBack_data() {
        QTest::addColumn<QList<Key>>("up");
        QTest::addRow("Backspace") << QList<Key>{{Qt::Key_Backspace}};
        QTest::addRow("Alt+Up") << QList<Key>{{Qt::Key_Up, Qt::AltModifier}};
    }

    // Goes down from Work into Docs and back up twice to the root, then presses once more to show
    // that nothing happens there. Each step waits for the pane to settle, so the next key meets a
    // finished listing.
    void enterOpensAFolderAndBackspaceComesBack() {
        QFETCH(QList<Key>, up);
        PaneFixture f(kEntries);
        f.controller->setCurrentDir(u"Work"_s);
        QVERIFY(showWithKeyboard(f));
        // Down makes Docs current, and Return opens it because it is a folder.
        press(f, {{Qt::Key_Down}, {Qt::Key_Return}});
        QTRY_COMPARE(f.controller->currentDir(), u"Work/Docs"_s);
        QVERIFY(f.settle());
        press(f, up);
        QTRY_COMPARE(f.controller->currentDir(), u"Work"_s);
        QVERIFY(f.settle());
        // At the root there is nowhere further up.
        press(f, up);
        QTRY_COMPARE(f.controller->currentDir(), QString());
        QVERIFY(f.settle());
        // Forgets the listings asked for on the way, so that the count below covers just the last
        // key press.
        f.server.takeRequests();
        press(f, up);
        // A listing wrongly asked for would arrive within this spell.
        QTest::qWait(100);
        QCOMPARE(f.controller->currentDir(), QString());
        QCOMPARE(f.requestsTo("viewAll.php").size(), 0);
    }

    void enterDownloadsAFile() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // Key_Enter is the keypad's key, where the folder test uses Key_Return. The second Down is
        // on a.txt, a file, so it is offered for saving and the folder stays the same.
        press(f, {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Enter}});
        QTRY_COMPARE(f.saves.offered, QStringList{u"a.txt"_s});
        QCOMPARE(f.controller->currentDir(), QString());
    }

    void deleteAsksOnceThenSendsEverySelectedEntry_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addRow("Delete") << true;
        QTest::addRow("Cancel") << false;
    }

    // Both rows share the steps up to the question and differ in whether Tab is pressed before
    // Return. The question must close and give the keyboard back to the list whatever the answer.
    void deleteAsksOnceThenSendsEverySelectedEntry() {
        QFETCH(bool, confirm);
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        f.server.takeRequests();
        // Two Downs reach a.txt and two more with Shift take in b.txt and c.txt, the three that
        // the count, the title and the requests are checked against.
        press(f, {{Qt::Key_Down},
                  {Qt::Key_Down},
                  {Qt::Key_Down, Qt::ShiftModifier},
                  {Qt::Key_Down, Qt::ShiftModifier},
                  {Qt::Key_Delete}});
        QObject *question = f.object(u"deleteQuestion"_s);
        QTRY_VERIFY(question->property("opened").toBool());
        QCOMPARE(paneState(f)->property("deleteCount").toInt(), 3);
        QVERIFY(question->property("title").toString().contains(u'3'));
        // Asking must not delete: no request may go out before the answer.
        QCOMPARE(f.requestsTo("delete.php").size(), 0);
        // The question starts on "Cancel"; Tab goes on to "Delete".
        QTRY_VERIFY(f.item(u"deleteQuestionCancel"_s)->hasActiveFocus());
        if (confirm)
            QTest::keyClick(&f.view, Qt::Key_Tab);
        QTest::keyClick(&f.view, Qt::Key_Return);
        // visible turns false once the closing transition is over, so the focus is checked after
        // the question has really gone.
        QTRY_VERIFY(!question->property("visible").toBool());
        QTRY_VERIFY(f.item(u"fileList"_s)->hasActiveFocus());
        if (!confirm) {
            // A delete wrongly sent on "Cancel" would arrive within this spell.
            QTest::qWait(100);
            QCOMPARE(f.requestsTo("delete.php").size(), 0);
            return;
        }
        // One request for each entry, not one for all three.
        QTRY_COMPARE(f.requestsTo("delete.php").size(), 3);
        QStringList sent;
        for (const auto &request : f.requestsTo("delete.php"))
            sent.append(request.formFields().value(u"filename"_s));
        // Sorted, because the order in which the three requests go out is not part of the test.
        QCOMPARE(sorted(sent), (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    }

    void f2RenamesTheCurrentEntry() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // End makes g.txt current without counting Downs, and F2 acts on that entry.
        press(f, {{Qt::Key_End}, {Qt::Key_F2}});
        QObject *dialog = f.object(u"renameDialog"_s);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(f.item(u"renameDialogField"_s)->hasActiveFocus());
        QCOMPARE(paneState(f)->property("renameTarget").toString(), u"g.txt"_s);
        // Puts the cursor after the last character and lifts any selection in the field, so the
        // typed 2 is added to g.txt instead of replacing text.
        QTest::keyClick(&f.view, Qt::Key_End);
        f.type(u"2"_s);
        f.server.takeRequests();
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTRY_COMPARE(f.requestsTo("rename.php").size(), 1);
        QCOMPARE(f.requestsTo("rename.php").first().formFields().value(u"rename"_s), u"g.txt2"_s);
        // The keyboard is back on the entries once the dialog has closed.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(f.item(u"fileList"_s)->hasActiveFocus());
    }

    // Follows the focus from the list to the search field and back, and checks that Escape clears
    // the text in the controller and in the field alike.
    void searchTakesTheKeyboardAndEscapeClearsIt() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // The platform's standard key for Find, not a fixed Ctrl+F.
        QTest::keySequence(&f.view, QKeySequence::Find);
        QQuickItem *search = f.item(u"searchField"_s);
        QTRY_VERIFY(search->hasActiveFocus());
        f.type(u"c.t"_s);
        QCOMPARE(f.controller->searchText(), u"c.t"_s);
        // "c.t" occurs in c.txt and in none of the other names. The search text is there at once,
        // while the filtered list is given time to follow.
        QTRY_COMPARE(f.controller->filteredFiles()->count(), 1);
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QCOMPARE(f.controller->searchText(), QString());
        QCOMPARE(search->property("text").toString(), QString());
        QTRY_COMPARE(f.controller->filteredFiles()->count(), kEntries.size());
        // The keys move through the folder again.
        QVERIFY(f.item(u"fileList"_s)->hasActiveFocus());
        // Down takes Docs, the first entry, so after the search the keys start from the top.
        press(f, {{Qt::Key_Down}});
        QCOMPARE(f.controller->selection(), QStringList{u"Docs"_s});
    }

    // flag names the property of the pane's state that the shortcut must turn on; dialog names the
    // object that Escape can close again.
    void paneShortcuts_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("dialog"); // none: the platform's own window
        QTest::addRow("Ctrl+U uploads")
            << QKeySequence(u"Ctrl+U"_s) << u"showingUploadPicker"_s << QString();
        QTest::addRow("Ctrl+Shift+N makes a folder")
            << QKeySequence(u"Ctrl+Shift+N"_s) << u"showingNewFolderAlert"_s
            << u"newFolderDialog"_s;
        QTest::addRow("Ctrl+L downloads from a link")
            << QKeySequence(u"Ctrl+L"_s) << u"showingDownloadLinkAlert"_s
            << u"downloadLinkDialog"_s;
    }

    void paneShortcuts() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, flag);
        QFETCH(QString, dialog);
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // Sent while the entries hold the keyboard, so the shortcut has to work from there.
        QTest::keySequence(&f.view, keys);
        QTRY_VERIFY(paneState(f)->property(qPrintable(flag)).toBool());
        // Escape closes a dialog; the picker is the platform's own window.
        if (!dialog.isEmpty()) {
            // The dialog's enter transition ends before it takes Escape.
            QTRY_VERIFY(f.object(dialog)->property("opened").toBool());
            QTest::keyClick(&f.view, Qt::Key_Escape);
            // Closing with Escape has to turn the flag off as well, or the state would still call
            // for a dialog that is gone.
            QTRY_VERIFY(!paneState(f)->property(qPrintable(flag)).toBool());
        }
    }

    void refreshKeys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addRow("F5") << QKeySequence(Qt::Key_F5);
        QTest::addRow("Ctrl+R") << QKeySequence(u"Ctrl+R"_s);
    }

    // Refreshing must ask once for the folder being shown. A folder other than the root is used so
    // that the dir field has something to prove.
    void refreshKeys() {
        QFETCH(QKeySequence, keys);
        PaneFixture f(kEntries);
        f.controller->setCurrentDir(u"Work"_s);
        QVERIFY(showWithKeyboard(f));
        // Showing the pane has already listed Work, so that request is dropped before the key is
        // pressed.
        f.server.takeRequests();
        QTest::keySequence(&f.view, keys);
        QTRY_COMPARE(f.requestsTo("viewAll.php").size(), 1);
        QCOMPARE(f.requestsTo("viewAll.php").first().formFields().value(u"dir"_s), u"Work"_s);
    }

    void menuKeysOpenTheCurrentEntrysMenu_data() {
        QTest::addColumn<Key>("key");
        QTest::addRow("Menu") << Key{Qt::Key_Menu};
        QTest::addRow("Shift+F10") << Key{Qt::Key_F10, Qt::ShiftModifier};
    }

    // Opens the menu by key alone, checks that it belongs to the current entry and shows the right
    // shortcuts, then picks an item without the mouse.
    void menuKeysOpenTheCurrentEntrysMenu() {
        QFETCH(Key, key);
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        // The key under test comes after two Downs, so the menu must be for a.txt and not for the
        // first entry.
        press(f, {{Qt::Key_Down}, {Qt::Key_Down}, key});
        QObject *menu = f.object(u"fileContextMenu"_s);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("filename").toString(), u"a.txt"_s);
        // The menu names the keys that do the same from the list.
        QQuickItem *rename = nullptr;
        // The menu's items may appear later than the menu, so the lookup is repeated until it
        // finds one and keeps it in rename.
        QTRY_VERIFY((rename = f.item(u"menuRename"_s)));
        QCOMPARE(rename->property("shortcutText").toString(), u"F2"_s);
        QCOMPARE(f.item(u"menuDelete"_s)->property("shortcutText").toString(),
                 QKeySequence(QKeySequence::Delete).toString(QKeySequence::NativeText));
        // Chosen with the arrows and Return, as any menu, once it has the keyboard.
        QTRY_VERIFY(menu->property("activeFocus").toBool());
        // Down moves to the menu's first item and Return picks it: the download, seen below as
        // a.txt being offered for saving.
        press(f, {{Qt::Key_Down}, {Qt::Key_Return}});
        QTRY_VERIFY(!menu->property("opened").toBool());
        QTRY_COMPARE(f.saves.offered, QStringList{u"a.txt"_s});
    }

    // Escape must close the menu and also hand the focus back, or the next arrow key would not
    // reach the list.
    void escapeClosesTheMenu() {
        PaneFixture f(kEntries);
        QVERIFY(showWithKeyboard(f));
        press(f, {{Qt::Key_Down}, {Qt::Key_Menu}});
        QObject *menu = f.object(u"fileContextMenu"_s);
        // Waits until the opening transition is done, so that Escape meets a menu that is ready
        // for it.
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY(f.item(u"fileList"_s)->hasActiveFocus());
    }

    // The keys are written in their portable form, as the shortcut property holds them; the
    // tooltip shows the native form instead.
    void toolbarTooltipsNameTheirKeys_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("keys");
        QTest::addRow("refresh") << u"refreshButton"_s << u"F5"_s;
        QTest::addRow("upload") << u"uploadButton"_s << u"Ctrl+U"_s;
        QTest::addRow("new folder") << u"newFolderButton"_s << u"Ctrl+Shift+N"_s;
        QTest::addRow("link") << u"downloadLinkButton"_s << u"Ctrl+L"_s;
    }

    // Reads properties without pressing keys, so a plain show() is enough and the focus does not
    // matter.
    void toolbarTooltipsNameTheirKeys() {
        QFETCH(QString, button);
        QFETCH(QString, keys);
        PaneFixture f(kEntries);
        QVERIFY(f.show());
        QQuickItem *b = f.item(button);
        // Worked out at run time because the text differs by platform: Ctrl+U reads the same on
        // Linux and Windows, while macOS shows the Command symbol and U.
        const QString native = QKeySequence(keys).toString(QKeySequence::NativeText);
        const QString text = b->property("tip").toString();
        QVERIFY(!text.isEmpty());
        // What the button does stays its accessible name; the tooltip adds the key.
        QCOMPARE(b->property("shortcut").toString(), keys);
        // The tooltip is the tip, a space and the native key in brackets, for example the upload
        // tip followed by " (Ctrl+U)".
        QCOMPARE(b->property("tooltipText").toString(), text + u" ("_s + native + u')');
    }
};

// Supplies main() for this test program, with the moc include after it for the class defined
// above.
QTEST_MAIN(FilePaneKeysTest)
#include "tst_filepane_keys.moc"
