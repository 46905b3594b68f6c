// The application as a user meets it, in-process and in real windows: the shell's Main.qml
// wired as the executable wires it, against the real reference service over HTTPS and a real
// tray host. The slots are one story and run in order; each leaves the application where the
// next one starts.
#include "AppHarness.h"
#include "AppRun.h"
#include "StatusBarManager.h"
#include "StatusBarSetup.h"
#include "TrayHost.h"

#include "AppContext.h"
#include "QuorvelQml.h"
#include "WindowSession.h"

#include "browser/ContentView.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickView>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"erin"_s;
const QString kPassword = u"e2e-Pass-42"_s;

} // namespace

class AppEndToEndTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_local;
    std::optional<ServiceConfig> m_config;
    std::unique_ptr<AppRun> m_run;
    QPointer<QQuickWindow> m_window;
    QString m_shareLink;

    QString tokenFile() const { return m_local.filePath(u"session-token"_s); }
    QString drivePath(const QString &path) const {
        return m_server.rootPath() + u'/' + kUser + u'/' + path;
    }

    QQuickItem *shown(const QString &name) const { return findVisibleItem(m_window, name); }
    ContentView *controller() const {
        QQuickItem *main = shown(u"mainView"_s);
        return main ? main->property("controller").value<ContentView *>() : nullptr;
    }
    tray::StatusBarManager *trayItem() const { return m_run->statusBar.statusBarManager(); }

    bool listed(const QString &dir) const {
        ContentView *c = controller();
        return c && c->currentDir() == dir && !c->isLoading() && !c->isNavigating();
    }

    void typeText(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_window.data(), c.toLatin1());
    }

    void signInThroughTheLoginScreen() {
        testing::signInThroughTheLoginScreen(m_window, kUser, kPassword);
    }

    // The entry's context menu, opened by a right click on its row, then one of its items.
    void chooseFromMenu(const QString &filename, const QString &item) {
        QQuickItem *row = shown(u"row_"_s + filename);
        QVERIFY2(row, qPrintable(filename));
        click(row, std::nullopt);
        QTest::mouseClick(m_window.data(), Qt::RightButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QObject *menu = m_window->findChild<QObject *>(u"fileContextMenu"_s);
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = findVisibleItem(m_window, item)) && entry->width() > 0);
        QTest::qWait(100);
        click(entry);
        QTRY_VERIFY(!menu->property("opened").toBool());
    }

    // Answers the window's save dialog with `path`. The QML FileDialog must have opened for the
    // request; the answer goes through the adapter it reports to (QmlSaveDialog), as the
    // non-native dialog of Qt 6.4 takes no file name from outside.
    void answerSaveDialog(const QString &path) {
        QObject *dialog = m_window->findChild<QObject *>(u"saveFileDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 10000);
        auto *session = shown(u"mainView"_s)->findChild<app::WindowSession *>();
        QVERIFY(session && session->saveDialog()->pending());
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(),
                 session->saveDialog()->suggestedName());
        session->saveDialog()->accept(QUrl::fromLocalFile(path));
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    }

    DownloadManager *downloads() const { return controller()->downloadManager(); }

    bool lastDownloadCompleted() const {
        const auto &list = downloads()->downloads();
        return !list.isEmpty() && list.last().status.phase == DownloadPhase::completed;
    }

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY(write(drivePath(u"Projects/plan.txt"_s), "the plan\n"));
        QVERIFY(write(drivePath(u"welcome.txt"_s), "hello\n"));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        auto config = ServiceConfig::load({u"quorvel"_s, u"--api-root"_s,
                                           m_server.apiRoot().toString(), u"--ca-certificates"_s,
                                           m_server.certificatePath(), u"--share-link-root"_s,
                                           m_server.apiRoot().resolved(QUrl(u"/s/"_s)).toString()},
                                          QProcessEnvironment(), m_local.filePath(u"none.conf"_s));
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_config = *config;
    }

    void startsOnTheLoginScreenWithoutATrayItem() {
        m_run = std::make_unique<AppRun>(*m_config, tokenFile());
        m_window = m_run->context.newWindow();
        QVERIFY(m_window && QTest::qWaitForWindowExposed(m_window));
        QVERIFY(shown(u"loginView"_s));
        QTest::qWait(200);
        QVERIFY(!trayItem());
        QCOMPARE(trayhost::embeddedIconCount(), 0);
    }

    void signingInShowsTheMainWindowAndOneTrayItem() {
        signInThroughTheLoginScreen();
        QVERIFY(trayItem());
        QVERIFY(trayItem()->statusItem()->isVisible());
        QTRY_COMPARE(trayhost::embeddedIconCount(), 1);
    }

    void listsTheRootAndOpensAFolder() {
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_Projects"_s), 10000);
        QVERIFY(shown(u"row_welcome.txt"_s));
        // The listing's figures reach the tray panel.
        QVERIFY(m_run->auth.hasStorage());

        QQuickItem *folder = shown(u"row_Projects"_s);
        QTest::mouseDClick(m_window.data(), Qt::LeftButton, {},
                           folder->mapToScene(QPointF(folder->width() / 2, 10)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s) && shown(u"row_plan.txt"_s), 10000);
    }

    void uploadsAFileDroppedOnThePane() {
        const QString local = m_local.filePath(u"dropped notes.txt"_s);
        const QByteArray bytes = QByteArray("dropped on the pane\n").repeated(500);
        QVERIFY(write(local, bytes));
        QQuickItem *pane = shown(u"fileListView"_s);
        QVERIFY(pane);
        const QPoint at =
            pane->mapToScene(QPointF(pane->width() / 2, pane->height() / 2)).toPoint();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(local)});
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window.data(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window.data(), &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window.data(), &drop);
        QVERIFY(drop.isAccepted());

        QTRY_VERIFY_WITH_TIMEOUT(shown(u"row_dropped notes.txt"_s), 10000);
        QCOMPARE(readAll(drivePath(u"Projects/dropped notes.txt"_s)), bytes);
        QCOMPARE(m_run->uploads.uploads().last().status.phase, UploadPhase::completed);
    }

    void downloadsItThroughTheSaveDialog() {
        chooseFromMenu(u"dropped notes.txt"_s, u"menuDownload"_s);
        const QString target = m_local.filePath(u"saved/notes copy.txt"_s);
        QDir().mkpath(m_local.filePath(u"saved"_s));
        answerSaveDialog(target);
        QTRY_VERIFY_WITH_TIMEOUT(lastDownloadCompleted(), 10000);
        QCOMPARE(readAll(target), readAll(drivePath(u"Projects/dropped notes.txt"_s)));
    }

    void sharesItAndCopiesItsLink() {
        chooseFromMenu(u"dropped notes.txt"_s, u"menuShare"_s);
        // Once shared, the entry's menu offers its link.
        QGuiApplication::clipboard()->setText(u"something else"_s);
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s), 10000);
        QTest::qWait(300);
        chooseFromMenu(u"dropped notes.txt"_s, u"menuCopyShareLink"_s);
        QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(m_config->shareLinkRoot));
        m_shareLink = QGuiApplication::clipboard()->text();
        QVERIFY(m_shareLink.size() > m_config->shareLinkRoot.size());
    }

    void downloadsItAgainFromThatLink() {
        QVERIFY(!m_shareLink.isEmpty());
        click(shown(u"downloadLinkButton"_s));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = shown(u"downloadLinkDialogField"_s)));
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(m_shareLink);
        QTRY_COMPARE(field->property("text").toString(), m_shareLink);
        click(shown(u"downloadLinkDialogAccept"_s));

        const QString target = m_local.filePath(u"saved/from link.txt"_s);
        answerSaveDialog(target);
        QTRY_VERIFY_WITH_TIMEOUT(lastDownloadCompleted() && QFile::exists(target), 10000);
        QCOMPARE(readAll(target), readAll(drivePath(u"Projects/dropped notes.txt"_s)));
    }

    void logsOutAndInAgainWithStillOneTrayItem() {
        const QPointer<tray::StatusBarManager> item = trayItem();
        click(shown(u"logoutButton"_s));
        QTRY_VERIFY(shown(u"loginView"_s));
        QVERIFY(!QFile::exists(tokenFile()) || readAll(tokenFile()).isEmpty());

        signInThroughTheLoginScreen();
        QVERIFY2(item && trayItem() == item, "a second item was made");
        QTest::qWait(300);
        QCOMPARE(trayhost::embeddedIconCount(), 1);

        // A second window shows the main window at once; still one item.
        QQuickWindow *second = m_run->context.newWindow();
        QVERIFY(second && QTest::qWaitForWindowExposed(second));
        QTRY_VERIFY(findVisibleItem(second, u"mainView"_s));
        QTest::qWait(300);
        QVERIFY2(item && trayItem() == item, "a second item was made");
        QCOMPARE(trayhost::embeddedIconCount(), 1);
        second->close();
    }

    void quitsFromTheTrayPanelAndRestartsSignedIn() {
        tray::StatusBarManager *item = trayItem();
        item->togglePopover();
        QTRY_VERIFY(item->popover()->isActive());
        QSignalSpy quit(&m_run->engine, &QQmlEngine::quit);
        click(findItem(item->popover()->rootObject(), u"quitCommand"_s));
        QCOMPARE(quit.size(), 1);

        // What the end of the process takes down.
        m_run.reset();
        QTRY_COMPARE(trayhost::embeddedIconCount(), 0);

        m_run = std::make_unique<AppRun>(*m_config, tokenFile());
        QVERIFY(m_run->auth.isAuthenticated());
        m_window = m_run->context.newWindow();
        QVERIFY(m_window && QTest::qWaitForWindowExposed(m_window));
        QVERIFY(shown(u"mainView"_s));
        QVERIFY(trayItem());
        QTRY_COMPARE(trayhost::embeddedIconCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_Projects"_s), 10000);
    }

    void cleanupTestCase() { m_run.reset(); }
};

QTEST_MAIN(AppEndToEndTest)
#include "tst_app_e2e.moc"
