// SPDX-License-Identifier: Apache-2.0
// What a screen reader finds on every screen: each control a user can reach names itself and
// says what it is. The walk reads the accessibility interfaces Qt hands to AT-SPI, in-process,
// so a failure names the item at fault.
#include "AppHarness.h"
#include "MenuBarState.h"

#include "QmlSaveDialog.h"
#include "WindowSession.h"

#include "browser/ContentView.h"
#include "model/DisplayText.h"
#include "transfers/UploadPlanner.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <algorithm>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOffset = AppHarness::kOffset;

// Sample drive of one folder and one file. The file's size 1200000 and time 1772539200 come back
// in entriesReadTheirDetails as "1.2 MB" and the modified date, so a change here has to be made
// there too.
const QByteArray kListing =
    J("{'status':true,'data':{'files':[{'filename':'Photos','filesize':0,'modified':1700000000,"
      "'shared':false,'isfolder':true},{'filename':'notes.txt','filesize':1200000,'modified':"
      "1772539200,'shared':true,'token':'t1','isfolder':false}]}}");
const QByteArray kTree = J("{'status':true,'data':{'structure':{'name':'rootDir','subdirs':[{"
                           "'name':'Photos','subdirs':[]}]}}}");

// Matches by class name along the meta-object chain, so Qt's private Quick types need no private
// headers and types derived from them in QML match as well. The names are plain strings: a
// misspelt one compiles and just never matches.
bool isControl(const QQuickItem *item) {
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit") || item->inherits("QQuickSlider");
}

// Controls a user acts on: buttons, fields, sliders, and anything Tab stops at. A focus scope
// that only hands the keyboard to a field inside it is that field, and the field is checked.
bool isInteractive(const QQuickItem *item) {
    if (isControl(item))
        return true;
    // An item that Tab skips and that is none of the control types above counts as decoration, and
    // its name is not asked for.
    if (!item->activeFocusOnTab())
        return false;
    // The cast serves allItems, which takes a non-const pointer; the items are just read here.
    const auto inside = allItems(const_cast<QQuickItem *>(item));
    // A QQuickTextInput inside is the sole excuse for leaving out a Tab stop. One that holds a
    // button or a QQuickTextEdit is still checked itself, along with what it holds.
    return std::none_of(inside.cbegin(), inside.cend(), [item](const QQuickItem *i) {
        return i != item && i->inherits("QQuickTextInput");
    });
}

// Walks up to the root because opacity() gives an item's own value: a child of a parent with
// opacity 0 still reports 1. Position is not looked at, so an entry scrolled out of view still
// counts as reachable.
bool isReachableOnScreen(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || !i->isEnabled() || i->opacity() <= 0.0)
            return false;
    }
    // An item with no area, such as one not laid out yet, is passed over without a fault. Callers
    // that open a popup therefore wait for a drawn frame before the walk.
    return item->width() > 0 && item->height() > 0;
}

// Names an item for a failure message: its object name, or else its class name, followed by the
// nearest ancestor that has an object name. An unnamed button in the login screen would read like
// "QQuickButton in loginView".
QString describe(const QQuickItem *item) {
    QString name = item->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(item->metaObject()->className());
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->objectName().isEmpty())
            return name + u" in "_s + p->objectName();
    }
    return name;
}

// Every reachable interactive item without a name or without a role of its own.
QStringList faults(QQuickWindow *window) {
    QStringList found;
    // Starts at the content item, beneath which Qt Quick Controls also place the overlay for
    // popups drawn in the window, so an open dialog is walked together with the view behind it.
    const auto items = allItems(window->contentItem());
    for (QQuickItem *item : items) {
        if (!isInteractive(item) || !isReachableOnScreen(item))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (!iface) {
            found.append(describe(item) + u": no accessible interface"_s);
            continue;
        }
        // A name of nothing but spaces counts as missing. The role is checked regardless, so one
        // item can add two faults.
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            found.append(describe(item) + u": no name"_s);
        const QAccessible::Role role = iface->role();
        // Client and Pane are generic container roles: they tell a listener nothing about what the
        // control does, so they count as no role.
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane)
            found.append(describe(item) + u": no role"_s);
    }
    return found;
}

// A signed-in main window over a scripted drive.
struct MainWindow {
    AppHarness app{u"T0"_s};
    QQuickWindow *window = nullptr;

    bool open() {
        // The replies are set before the window opens, since it loads its listing from them. The
        // wait for the Photos row below means that callers start with the list already filled.
        app.server.setRoute("/api/viewAll.php", Reply::envelope(kListing, kOffset));
        app.server.setRoute("/api/dirList.php", Reply::envelope(kTree, kOffset));
        window = app.openWindow();
        return window && QTest::qWaitFor([&] { return findVisibleItem(window, u"row_Photos"_s); });
    }
    // For use after open() has returned true: the item found is dereferenced without a check, as
    // in the two methods below.
    ContentView *controller() const {
        return findItem(window, u"mainView"_s)->property("controller").value<ContentView *>();
    }
    QObject *paneState() const {
        return findItem(window, u"fileListView"_s)->property("paneState").value<QObject *>();
    }
    app::QmlSaveDialog *saveDialog() const {
        return findItem(window, u"mainView"_s)->findChild<app::WindowSession *>()->saveDialog();
    }
};

// The popup Qt draws a file dialog titled `title` with, once it is open.
QObject *shownFileDialog(QQuickWindow *window, const QString &title) {
    // The dialog is an object child of the window, not an item, so an item search would miss it.
    // One that exists but is closed is skipped, which lets callers poll until the result is not
    // null.
    for (QObject *child : window->children()) {
        if (child->inherits("QQuickDialog") && child->property("opened").toBool() &&
            child->property("title").toString() == title)
            return child;
    }
    return nullptr;
}

// Waits for the popup to finish opening, not for it to exist: a null popup returns false at once.
// A caller whose popup is created later has to poll for the object first.
bool waitOpened(QObject *popup) {
    return popup && QTest::qWaitFor([&] { return popup->property("opened").toBool(); });
}

} // namespace

// Each test brings a screen into view, waits until it is laid out and hands its window to
// faults(), whose findings are joined into one message so that a single run reports them together.
// entriesReadTheirDetails instead compares the exact words read for a folder and a file. The tests
// build their own harness, so no state passes from one row to the next.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Quick Controls supply their built-in roles and names when accessibility is active, which
    // normally takes an attached assistive tool. It is switched on here, before the first window
    // is created.
    void initTestCase() { QAccessible::setActive(true); }

    void loginScreen() {
        AppHarness app;
        QQuickWindow *window = app.openWindow();
        QVERIFY(window && findVisibleItem(window, u"loginView"_s));
        const QStringList found = faults(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }

    void mainWindow_data() {
        QTest::addColumn<QString>("screen");
        for (const char *screen :
             {"list", "grid", "downloads panel", "uploads panel", "context menu", "sort menu",
              "new folder dialog", "rename dialog", "download link dialog", "save dialog",
              "download folder dialog", "replace question", "upload conflict question"})
            QTest::addRow("%s", screen) << QString::fromLatin1(screen);
    }

    void mainWindow() {
        QFETCH(QString, screen);
        MainWindow w;
        QVERIFY(w.open());
        if (screen == u"grid") {
            w.controller()->setViewMode(ViewMode::grid);
            // The view changes over asynchronously; without this wait the walk could still meet
            // the list.
            QTRY_VERIFY(findVisibleItem(w.window, u"cell_Photos"_s));
        } else if (screen.endsWith(u"panel")) {
            if (screen.startsWith(u"uploads"))
                w.app.startSampleUploads({u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}, 2000);
            QQuickItem *button = findVisibleItem(
                w.window, screen.startsWith(u"uploads") ? u"uploadButton"_s : u"downloadButton"_s);
            click(button);
            QVERIFY(waitOpened(button->findChild<QObject *>(u"popover"_s)));
        } else if (screen == u"context menu") {
            // Opened from the keyboard alone: the arrow keys move to an entry, then the Menu key
            // asks for its menu.
            QTest::keyClick(w.window, Qt::Key_Down);
            QTest::keyClick(w.window, Qt::Key_Down);
            QTest::keyClick(w.window, Qt::Key_Menu);
            QVERIFY(waitOpened(w.window->findChild<QObject *>(u"fileContextMenu"_s)));
        } else if (screen == u"sort menu") {
            click(findVisibleItem(w.window, u"sortButton"_s));
            QVERIFY(waitOpened(w.window->findChild<QObject *>(u"sortMenu"_s)));
        } else if (screen == u"save dialog" || screen == u"download folder dialog") {
            const bool file = screen == u"save dialog";
            if (file)
                w.controller()->downloadFile(u"notes.txt"_s);
            else
                w.saveDialog()->chooseFolder([](std::optional<QString>) {});
            // Both dialogs are told apart by title. They are polled for, because waitOpened would
            // fail at once on a dialog not created yet.
            const QString title = file ? u"Save As"_s : u"Download To"_s;
            QTRY_VERIFY(shownFileDialog(w.window, title));
        } else if (screen == u"replace question") {
            // The empty callback ignores the answer; the question just has to stay open while the
            // walk runs.
            w.saveDialog()->askReplace(w.app.dir.filePath(u"notes.txt"_s), [](bool) {});
            QVERIFY(waitOpened(w.window->findChild<QObject *>(u"replaceQuestion"_s)));
        } else if (screen == u"upload conflict question") {
            // Two taken names, so "Apply to all" is offered too.
            const QList<PlannedUpload> batch{
                {w.app.dir.filePath(u"Photos"_s), QString(), u"Photos"_s, false},
                {w.app.dir.filePath(u"notes.txt"_s), QString(), u"notes.txt"_s, false}};
            const FolderListings known{
                {QString(), QList<ListedEntry>{{u"Photos"_s, false}, {u"notes.txt"_s, false}}}};
            // The names already taken go in with the batch, so both uploads collide. The token is
            // the one the harness signed in with.
            w.controller()->uploadPlanner()->submit(batch, u"T0"_s, known);
            QVERIFY(waitOpened(w.window->findChild<QObject *>(u"uploadConflictDialog"_s)));
        } else {
            const QString flag = screen == u"new folder dialog" ? u"showingNewFolderAlert"_s
                                 : screen == u"rename dialog"   ? u"showingRenameAlert"_s
                                                                : u"showingDownloadLinkAlert"_s;
            w.paneState()->setProperty(qPrintable(flag), true);
            const QString dialog = screen == u"new folder dialog" ? u"newFolderDialog"_s
                                   : screen == u"rename dialog"   ? u"renameDialog"_s
                                                                  : u"downloadLinkDialog"_s;
            QVERIFY(waitOpened(w.window->findChild<QObject *>(dialog)));
        }
        // The popup has opened; its items are laid out once a frame has been drawn since, as
        // polishing comes first.
        QVERIFY(waitForDrawnFrame(w.window));
        const QStringList found = faults(w.window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }

    void entriesReadTheirDetails_data() {
        QTest::addColumn<bool>("grid");
        QTest::addRow("list") << false;
        QTest::addRow("grid") << true;
    }

    void entriesReadTheirDetails() {
        QFETCH(bool, grid);
        MainWindow w;
        QVERIFY(w.open());
        if (grid)
            w.controller()->setViewMode(ViewMode::grid);
        // Both views name their entries after the file, with a prefix of their own, so the same
        // checks serve the two rows.
        const QString prefix = grid ? u"cell_"_s : u"row_"_s;
        QQuickItem *folder = nullptr;
        // The assignment sits inside the macro, which evaluates it again until it gives an item,
        // so folder ends up pointing at the entry that appeared.
        QTRY_VERIFY((folder = findVisibleItem(w.window, prefix + u"Photos"_s)));
        QQuickItem *file = findVisibleItem(w.window, prefix + u"notes.txt"_s);
        QVERIFY(file);
        QAccessibleInterface *f = QAccessible::queryAccessibleInterface(folder);
        QAccessibleInterface *n = QAccessible::queryAccessibleInterface(file);
        QVERIFY(f && n);
        QCOMPARE(f->role(), QAccessible::ListItem);
        QCOMPARE(f->text(QAccessible::Name), u"Photos, folder"_s);
        // 1200000 bytes read as 1.2 MB, in decimal units. The date goes through dateOnlyText, so
        // this checks the wording around the date and not its format.
        QCOMPARE(n->text(QAccessible::Name),
                 u"notes.txt, 1.2 MB, modified "_s + dateOnlyText(1772539200));
        // Selection is read too.
        QVERIFY(!n->state().selected);
        // The flag was checked to be clear first, so seeing it set shows that it follows the
        // selection. It is polled through the same interface, as the view may take the change in
        // later.
        w.controller()->setSelection({u"notes.txt"_s});
        QTRY_VERIFY(n->state().selected);
    }

    void trayPanel_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addRow("signed out") << false;
        QTest::addRow("signed in") << true;
    }

    void trayPanel() {
        QFETCH(bool, signedIn);
        // With a token the harness starts signed in; with nullopt it starts signed out.
        AppHarness app(signedIn ? std::optional<QString>(u"T0"_s) : std::nullopt);
        // Holds pointers into app, so it is declared after app and destroyed before it.
        tray::MenuBarState state(&app.auth, &app.uploads);
        if (signedIn)
            app.startSampleUploads({u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}, 2000);
        QQuickWindow *window = app.openView(u"qrc:/Quorvel/Tray/MenuBarView.qml"_s,
                                            {{u"state"_s, QVariant::fromValue(&state)}});
        QVERIFY(window);
        // The view is opened by itself here, so it is given the 280 width that the panel has on
        // screen; names and roles are then checked in the layout a user gets.
        findItem(window, u"menuBarView"_s)->setWidth(280);
        // The rows take in the running uploads; they are laid out for the new width once a
        // frame has been drawn since, as polishing comes first.
        if (signedIn)
            QTRY_VERIFY(findItem(window, u"panelUpload2"_s));
        QVERIFY(waitForDrawnFrame(window));
        const QStringList found = faults(window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"; "_s)));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
