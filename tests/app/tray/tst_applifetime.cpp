// SPDX-License-Identifier: Apache-2.0
// How a run ends, with the application's own event loop running as in main(): "Quit" in the tray
// panel ends it with status 0; closing the last window ends it only when there is no tray item.
#include "AppHarness.h"
#include "StatusBarManager.h"
#include "StatusBarSetup.h"
#include "TrayHost.h"

#include <QApplication>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include "JsonText.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

void serveAnEmptyDrive(AppHarness &app) {
    app.server.setRoute("/api/viewAll.php",
                        Reply::envelope(J("{'status':true,'data':{'files':[],"
                                          "'storage':{'used':1,'remaining':9}}}"),
                                        AppHarness::kOffset));
    app.server.setRoute(
        "/api/dirList.php",
        Reply::envelope(J("{'status':true,'data':{'structure':{'name':'rootDir'}}}"),
                        AppHarness::kOffset));
}

// Runs the application's loop until it ends, with `script` started inside it; -1 when it did not
// end within the time.
int runLoop(std::function<void()> script, int timeoutMs = 20000) {
    QTimer::singleShot(0, qApp, std::move(script));
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, qApp, [&] {
        timedOut = true;
        QCoreApplication::exit(-1);
    });
    const int status = QApplication::exec();
    return timedOut ? -1 : status;
}

} // namespace

class AppLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    // Quit in the tray panel did nothing: the process kept running.
    void quitFromTheTrayPanelEndsTheRun() {
        AppHarness app(u"T0"_s);
        serveAnEmptyDrive(app);
        app.context.setExitHandler(&QCoreApplication::exit);
        tray::StatusBarSetup statusBar(&app.context, &app.engine);
        QPointer<QQuickWindow> window = app.openWindow();
        QVERIFY(window);
        QTRY_VERIFY(statusBar.statusBarManager());
        tray::StatusBarManager *item = statusBar.statusBarManager();

        const int status = runLoop([&] {
            item->togglePopover();
            QTRY_VERIFY(item->popover()->isVisible());
            click(findItem(item->popover()->rootObject(), u"quitCommand"_s));
        });
        QCOMPARE(status, 0);
        QVERIFY(!window);
        QCOMPARE(app.context.windowCount(), 0);
    }

    // With a tray item the last window's closing ended the run; "Open Quorvel" opened nothing.
    void closingTheLastWindowKeepsTheTrayRun() {
        AppHarness app(u"T0"_s);
        serveAnEmptyDrive(app);
        app.context.setExitHandler(&QCoreApplication::exit);
        tray::StatusBarSetup statusBar(&app.context, &app.engine);
        QPointer<QQuickWindow> window = app.openWindow();
        QVERIFY(window);
        QTRY_VERIFY(statusBar.statusBarManager());
        tray::StatusBarManager *item = statusBar.statusBarManager();

        bool ranOn = false;
        bool reopened = false;
        const int status = runLoop([&] {
            window->close();
            QTRY_COMPARE(app.context.windowCount(), 0);
            // A wrong quit on the last window's close would end the loop within this spell.
            QTest::qWait(300);
            ranOn = true;
            item->togglePopover();
            QTRY_VERIFY(item->popover()->isVisible());
            click(findItem(item->popover()->rootObject(), u"openCommand"_s));
            QTRY_COMPARE(app.context.windowCount(), 1);
            QQuickWindow *again = app.context.windows().constFirst();
            reopened = QTest::qWaitForWindowExposed(again) && findVisibleItem(again, u"mainView"_s);
            app.context.quit();
        });
        QCOMPARE(status, 0);
        QVERIFY(ranOn);
        QVERIFY(reopened);
    }

    // Without a tray item there is nothing left to use once the last window closes.
    void closingTheLastWindowWithoutTrayQuits() {
        AppHarness app(u"T0"_s);
        serveAnEmptyDrive(app);
        app.context.setExitHandler(&QCoreApplication::exit);
        tray::StatusBarSetup statusBar(&app.context, &app.engine, [] { return false; });
        QPointer<QQuickWindow> window = app.openWindow();
        QVERIFY(window);
        const int status = runLoop([&] { window->close(); });
        QCOMPARE(status, 0);
        QVERIFY(!statusBar.statusBarManager());
        QCOMPARE(app.context.windowCount(), 0);
    }
};

QTEST_MAIN(AppLifetimeTest)
#include "tst_applifetime.moc"
