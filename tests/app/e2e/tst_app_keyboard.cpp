// SPDX-License-Identifier: Apache-2.0
// The application from the keyboard alone, as a user who cannot use a pointer meets it: the
// shell's Main.qml in-process against the real reference service over HTTPS, driven with key
// events only. The slots are one story and run in order.
#include "AppHarness.h"
#include "AppRun.h"
#include "TrayHost.h"

#include "browser/ContentView.h"
#include "browser/FilteredFilesModel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"kim"_s;
const QString kPassword = u"keys-Only-7"_s;

} // namespace

class AppKeyboardTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_local;
    std::unique_ptr<AppRun> m_run;
    QPointer<QQuickWindow> m_window;

    QString drivePath(const QString &path) const {
        return m_server.rootPath() + u'/' + kUser + u'/' + path;
    }
    QQuickItem *shown(const QString &name) const { return findVisibleItem(m_window, name); }
    ContentView *controller() const {
        QQuickItem *main = shown(u"mainView"_s);
        return main ? main->property("controller").value<ContentView *>() : nullptr;
    }
    bool listed(const QString &dir) const {
        ContentView *c = controller();
        return c && c->currentDir() == dir && !c->isLoading() && !c->isNavigating() &&
               c->filteredFiles()->count() > 0;
    }
    QString focused() const {
        QQuickItem *item = m_window->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    // True when the item or one inside it (a list's current row) has the keyboard.
    bool holdsKeyboard(const QString &name) const {
        QQuickItem *item = shown(name);
        return item && item->hasActiveFocus();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_window.data(), k, modifiers);
    }
    void type(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_window.data(), c.toLatin1());
    }
    // Tab until the item named `name` holds the keyboard; false when Tab never reaches it.
    bool tabTo(const QString &name) {
        for (int i = 0; i < 60 && !holdsKeyboard(name); ++i)
            key(Qt::Key_Tab);
        return holdsKeyboard(name);
    }

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY(write(drivePath(u"Projects/plan.txt"_s), "the plan\n"));
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            QVERIFY(write(drivePath(QString::fromLatin1(name)), "some text\n"));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        auto config = configAgainst(m_server.apiRoot(), m_server.certificatePath(),
                                    m_local.filePath(u"none.conf"_s));
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_run = std::make_unique<AppRun>(*config, m_local.filePath(u"session-token"_s));
        m_window = openActiveWindow(*m_run);
        QVERIFY(m_window);
    }

    void signsIn() {
        QVERIFY(shown(u"loginView"_s));
        QVERIFY(tabTo(u"usernameField"_s));
        type(kUser);
        key(Qt::Key_Tab);
        QVERIFY(holdsKeyboard(u"passwordField"_s));
        type(kPassword);
        // Return in a field does not sign in; the button is the next stop and Space presses it.
        key(Qt::Key_Return);
        // A sign-in wrongly started by Return would leave the login screen within this spell.
        QTest::qWait(100);
        QVERIFY(shown(u"loginView"_s));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), u"signInButton"_s);
        QVERIFY(
            shown(u"signInButton"_s)->findChild<QQuickItem *>(u"signInFocusRing"_s)->isVisible());
        key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"mainView"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()), 10000);
    }

    // Signed in, the folder's entries hold the keyboard: no click is needed to start.
    void opensAFolderWithTheArrowsAndEnter() {
        QTRY_VERIFY(holdsKeyboard(u"fileList"_s));
        key(Qt::Key_Home);
        for (int i = 0; i < 10 && controller()->selection() != QStringList{u"Projects"_s}; ++i)
            key(Qt::Key_Down);
        QCOMPARE(controller()->selection(), QStringList{u"Projects"_s});
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s), 10000);
        QVERIFY(shown(u"row_plan.txt"_s));
    }

    void goesBackUp() {
        key(Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()), 10000);
        QTRY_VERIFY(shown(u"row_a.txt"_s));
    }

    void deletesThreeEntriesSelectedWithShiftDown() {
        QTRY_VERIFY(holdsKeyboard(u"fileList"_s));
        // The folder is listed first.
        key(Qt::Key_Home);
        key(Qt::Key_Down);
        QCOMPARE(controller()->selection(), QStringList{u"a.txt"_s});
        key(Qt::Key_Down, Qt::ShiftModifier);
        key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(controller()->selection().size(), 3);
        key(Qt::Key_Delete);
        // One question for the three; Tab from "Cancel" to "Delete", and Return.
        QTRY_VERIFY(holdsKeyboard(u"deleteQuestionCancel"_s));
        key(Qt::Key_Tab);
        QVERIFY(holdsKeyboard(u"deleteQuestionAccept"_s));
        key(Qt::Key_Return);
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(drivePath(QString::fromLatin1(name))),
                                     10000);
        QVERIFY(QFileInfo::exists(drivePath(u"d.txt"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && !shown(u"row_a.txt"_s), 10000);
    }

    void renamesWithF2() {
        key(Qt::Key_End);
        QCOMPARE(controller()->selection(), QStringList{u"d.txt"_s});
        key(Qt::Key_F2);
        QTRY_COMPARE(focused(), u"renameDialogField"_s);
        key(Qt::Key_A, Qt::ControlModifier);
        type(u"done.txt"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(drivePath(u"done.txt"_s)), 10000);
        QVERIFY(!QFileInfo::exists(drivePath(u"d.txt"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"row_done.txt"_s), 10000);
        QTRY_VERIFY(holdsKeyboard(u"fileList"_s));
    }

    void searchesWithCtrlFAndClearsWithEscape() {
        QTest::keySequence(m_window.data(), QKeySequence::Find);
        QTRY_COMPARE(focused(), u"searchField"_s);
        type(u"plan"_s);
        QCOMPARE(controller()->searchText(), u"plan"_s);
        key(Qt::Key_Escape);
        QCOMPARE(controller()->searchText(), QString());
        QTRY_VERIFY(holdsKeyboard(u"fileList"_s));
    }

    void tabGoesRoundInReadingOrder() {
        QVERIFY(holdsKeyboard(u"fileList"_s));
        QStringList chain;
        for (int i = 0; i < 80; ++i) {
            key(Qt::Key_Tab);
            QQuickItem *item = m_window->activeFocusItem();
            // A list's stop is the list, whichever row holds the keyboard inside it.
            QQuickItem *entries = shown(u"fileList"_s);
            const QString name = !item                                    ? u"<none>"_s
                                 : entries && entries->isAncestorOf(item) ? u"fileList"_s
                                                                          : item->objectName();
            if (!chain.isEmpty() && name == chain.first())
                break;
            chain.append(name);
        }
        // Reading order: the sidebar, the toolbar row, the path bar, then the entries; and back
        // round to the start.
        const QStringList expected = {
            u"myDriveButton"_s,   u"folderRow0"_s,     u"logoutButton"_s,
            u"downloadButton"_s,  u"uploadButton"_s,   u"downloadLinkButton"_s,
            u"refreshButton"_s,   u"uploadButton"_s,   u"uploadFolderButton"_s,
            u"newFolderButton"_s, u"listModeButton"_s, u"gridModeButton"_s,
            u"sortButton"_s,      u"searchField"_s,    u"homeButton"_s,
            u"fileList"_s};
        QCOMPARE(chain, expected);
    }

    void theTreeMovesWithTheArrowsAndOpensWithEnter() {
        QQuickItem *tree = shown(u"folderTree"_s);
        QVERIFY(tree);
        for (int i = 0; i < 30 && !tree->hasActiveFocus(); ++i)
            key(Qt::Key_Tab);
        QVERIFY(tree->hasActiveFocus());
        const auto currentPath = [&] {
            auto *row = tree->property("currentItem").value<QQuickItem *>();
            return row ? row->property("path").toString() : QString();
        };
        key(Qt::Key_Home);
        for (int i = 0; i < 10 && currentPath() != u"Projects"; ++i)
            key(Qt::Key_Down);
        QCOMPARE(currentPath(), u"Projects"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s), 10000);
        // The parent folder's shortcut works wherever the keyboard is in the window.
        key(Qt::Key_Up, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()), 10000);
    }

    void opensAndClosesEachPanel_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Qt::Key>("opener");
        QTest::addRow("downloads with Space") << u"downloadButton"_s << Qt::Key_Space;
        QTest::addRow("uploads with Enter") << u"uploadButton"_s << Qt::Key_Return;
    }

    void opensAndClosesEachPanel() {
        QFETCH(QString, button);
        QFETCH(Qt::Key, opener);
        QVERIFY2(tabTo(button), qPrintable(focused()));
        QQuickItem *b = shown(button);
        QObject *popover = b->findChild<QObject *>(u"popover"_s);
        QVERIFY(popover);
        key(opener);
        QTRY_VERIFY(popover->property("opened").toBool());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!popover->property("visible").toBool());
    }

    void cleanupTestCase() { m_run.reset(); }
};

QTEST_MAIN(AppKeyboardTest)
#include "tst_app_keyboard.moc"
