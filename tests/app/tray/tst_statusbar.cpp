// SPDX-License-Identifier: Apache-2.0
// The tray item against a real tray host: made once, with the first signed-in main window, and
// its panel opening under the icon, taking the focus and closing when it loses it.
#include "AppHarness.h"
#include "StatusBarManager.h"
#include "StatusBarSetup.h"
#include "TrayHost.h"

#include <QApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace quorvel::tray;
using namespace Qt::StringLiterals;

namespace {

const QString kToken = u"tok-tray"_s;

// Answers the main window's first calls so that it settles.
void serveMainWindow(TestServer &server) {
    server.setRoute("/api/viewAll.php",
                    Reply::envelope(J("{'status':true,'data':{'files':[],'storage':{'used':1,"
                                      "'remaining':2}}}"),
                                    AppHarness::kOffset));
    server.setRoute("/api/dirList.php",
                    Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir'}}}"),
                                    AppHarness::kOffset));
}

int infoLinesAbout(const QStringList &lines) {
    int count = 0;
    for (const QString &line : lines)
        count += line.contains(u"tray"_s) ? 1 : 0;
    return count;
}

// The widget Qt embeds into an XEmbed tray for a QSystemTrayIcon.
QWidget *embeddedIconWidget() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() &&
            qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

QStringList *g_captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (g_captured && type == QtInfoMsg)
        g_captured->append(message);
}

} // namespace

class StatusBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
    }

    void madeWithTheFirstSignedInWindowAndNeverAgain() {
        AppHarness app;
        serveMainWindow(app.server);
        StatusBarSetup setup(&app.context, &app.engine);
        QVERIFY(app.openWindow());
        // Nothing to await: an item made late for the signed-out window would appear meanwhile.
        QTest::qWait(100);
        QVERIFY2(!setup.statusBarManager(), "an item before anybody signed in");
        QTRY_COMPARE(trayhost::embeddedIconCount(), 0);

        app.auth.login(kToken);
        QTRY_VERIFY(setup.statusBarManager());
        // Guarded: a second item would have taken the first one's place and deleted it.
        const QPointer<StatusBarManager> manager = setup.statusBarManager();
        QSystemTrayIcon *item = manager->statusItem();
        QVERIFY(item->isVisible());
        QCOMPARE(item->toolTip(), u"Quorvel"_s);
        QVERIFY(!item->icon().isNull());
        QTRY_COMPARE(trayhost::embeddedIconCount(), 1);

        app.auth.logout();
        app.auth.login(kToken);
        QVERIFY(app.openWindow());
        // Nothing to await: a second item, made late, would replace the first meanwhile.
        QTest::qWait(200);
        QVERIFY2(manager && setup.statusBarManager() == manager, "a second item was made");
        QCOMPARE(trayhost::embeddedIconCount(), 1);
    }

    void madeAtOnceWhenStartingSignedIn() {
        AppHarness app(kToken);
        serveMainWindow(app.server);
        StatusBarSetup setup(&app.context, &app.engine);
        QVERIFY(app.openWindow());
        QVERIFY(setup.statusBarManager());
        QTRY_COMPARE(trayhost::embeddedIconCount(), 1);
    }

    void withoutATrayTheApplicationSaysSoOnce() {
        AppHarness app(kToken);
        serveMainWindow(app.server);
        StatusBarSetup setup(&app.context, &app.engine, [] { return false; });
        QStringList lines;
        g_captured = &lines;
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        QVERIFY(app.openWindow());
        QVERIFY(app.openWindow());
        app.auth.logout();
        app.auth.login(kToken);
        qInstallMessageHandler(previous);
        g_captured = nullptr;

        QVERIFY(!setup.statusBarManager());
        QCOMPARE(infoLinesAbout(lines), 1);
        QTRY_COMPARE(trayhost::embeddedIconCount(), 0);
    }

    void panelHangsUnderTheIconAndTakesTheFocus() {
        AppHarness app(kToken);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        QTRY_VERIFY(!manager.statusItem()->geometry().isEmpty());
        const QRect icon = manager.statusItem()->geometry();

        manager.togglePopover();

        QQuickView *panel = manager.popover();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->size(), QSize(280, 380));
        QTRY_VERIFY(panel->isActive());
        // The host's panel is along the top edge: the panel starts just below the icon.
        QCOMPARE(panel->position().y(), icon.bottom() + 1);
        const QRect screen = panel->screen()->availableGeometry();
        QVERIFY(screen.contains(panel->geometry()));
        QVERIFY(panel->geometry().left() <= icon.center().x());
        QVERIFY(panel->geometry().right() >= icon.center().x() - 1);
        QVERIFY(findItem(panel->rootObject(), u"menuBarView"_s));

        manager.togglePopover();
        QTRY_VERIFY(!panel->isVisible());
    }

    // The click reaches the manager the way the tray host delivers it: as a press on the icon's
    // own embedded window, which Qt reports as an activation.
    void clicksOnTheIconToggleThePanel_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("toggles");
        QTest::addRow("left click") << Qt::LeftButton << true;
        QTest::addRow("right click") << Qt::RightButton << false;
        QTest::addRow("middle click") << Qt::MiddleButton << false;
    }

    void clicksOnTheIconToggleThePanel() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, toggles);
        AppHarness app(kToken);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        QWidget *icon = nullptr;
        QTRY_VERIFY((icon = embeddedIconWidget()));

        QTest::mouseClick(icon, button);
        if (!toggles) {
            // The tray reports a click a little later: a panel opened by it would show here.
            QTest::qWait(200);
            QVERIFY(!manager.isPopoverShown());
            return;
        }
        QTRY_VERIFY(manager.isPopoverShown());
        QTRY_VERIFY(manager.popover()->isActive());

        QTest::mouseClick(icon, button);
        QTRY_VERIFY(!manager.isPopoverShown());
    }

    void escapeClosesThePanel() {
        AppHarness app(kToken);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        manager.togglePopover();
        QTRY_VERIFY(manager.popover()->isActive());

        QTest::keyClick(manager.popover(), Qt::Key_Escape);

        QTRY_VERIFY(!manager.isPopoverShown());
        // Closed by the key, not by a lost focus: the next click opens it at once.
        manager.togglePopover();
        QVERIFY(manager.isPopoverShown());
    }

    void losingTheFocusClosesThePanel() {
        AppHarness app(kToken);
        serveMainWindow(app.server);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        QQuickWindow *main = app.openWindow();
        QVERIFY(main);
        manager.togglePopover();
        QTRY_VERIFY(manager.popover()->isActive());

        // A click elsewhere moves the focus to what was clicked.
        main->requestActivate();
        QTRY_VERIFY(!manager.isPopoverShown());

        // A later click on the icon opens it again. Nothing to await: the click must come after
        // the spell in which it would count as the very click that took the focus.
        QTest::qWait(500);
        manager.togglePopover();
        QTRY_VERIFY(manager.isPopoverShown());
    }

    // The click on the icon that takes the focus from the open panel closes it; it must not
    // open it again at once when the tray reports that click.
    void theIconClickThatTookTheFocusClosesTheOpenPanel() {
        AppHarness app(kToken);
        serveMainWindow(app.server);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        QQuickWindow *main = app.openWindow();
        QVERIFY(main);
        manager.togglePopover();
        QTRY_VERIFY(manager.popover()->isActive());

        main->requestActivate();
        QTRY_VERIFY(!manager.isPopoverShown());
        // Opening shows the panel at once, so it is seen at once when the click is not swallowed.
        manager.togglePopover();
        QVERIFY(!manager.isPopoverShown());
    }

    void openQuorvelActivatesTheOpenWindowsAndLeavesThePanelOpen() {
        AppHarness app(kToken);
        serveMainWindow(app.server);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        QQuickWindow *main = app.openWindow();
        QVERIFY(main);
        manager.togglePopover();
        QTRY_VERIFY(manager.popover()->isActive());
        QVERIFY(!main->isActive());

        // The command itself leaves the panel open; the window it brings forward takes the
        // focus, and that closes the panel, once, as a click in the window would.
        QSignalSpy hidden(manager.popover(), &QWindow::visibleChanged);
        bool windowActiveWhenHidden = false;
        QObject listening;
        connect(manager.popover(), &QWindow::visibleChanged, &listening, [&](bool visible) {
            if (!visible)
                windowActiveWhenHidden = main->isActive();
        });
        click(findItem(manager.popover()->rootObject(), u"openCommand"_s));

        QTRY_VERIFY(main->isActive());
        QCOMPARE(app.context.windowCount(), 1);
        QTRY_COMPARE(hidden.size(), 1);
        QVERIFY(!manager.isPopoverShown());
        QVERIFY2(windowActiveWhenHidden, "the panel closed before the window had the focus");
    }

    void openQuorvelOpensNoWindowWhenNoneIsOpen() {
        AppHarness app(kToken);
        StatusBarManager manager(&app.auth, &app.uploads, &app.engine);
        manager.togglePopover();
        QTRY_VERIFY(manager.popover()->isActive());
        const auto before = QGuiApplication::topLevelWindows().size();

        click(findItem(manager.popover()->rootObject(), u"openCommand"_s));

        // Nothing to await: a window opened by the command, even late, would be there by now.
        QTest::qWait(100);
        QCOMPARE(app.context.windowCount(), 0);
        QCOMPARE(QGuiApplication::topLevelWindows().size(), before);
        QVERIFY(manager.isPopoverShown());
    }
};

QTEST_MAIN(StatusBarTest)
#include "tst_statusbar.moc"
