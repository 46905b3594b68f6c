// SPDX-License-Identifier: Apache-2.0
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
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickView>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DevServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"erin"_s;
const QString kPassword = u"e2e-Pass-42"_s;

// A window of another "application" that drags files out, as a file manager does: it offers
// Copy and Move and would rather Move, and keeps what the target answered while hovering (what
// many file managers act on) and at the drop.
class DragSource : public QRasterWindow {
public:
    QList<QUrl> urls;
    QList<Qt::DropAction> hovered;
    std::optional<Qt::DropAction> result;
    std::function<void()> duringDrag;

protected:
    void paintEvent(QPaintEvent *) override {}
    void mousePressEvent(QMouseEvent *) override {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(urls);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this,
                [this](Qt::DropAction action) { hovered.append(action); });
        if (duringDrag)
            QTimer::singleShot(50, this, duringDrag);
        result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
};

// Every visible item below `root` whose class name holds `kind` and whose `property` is `value`.
QQuickItem *itemWith(QQuickWindow *window, const char *kind, const char *property,
                     const QVariant &value) {
    for (QQuickItem *item :
         allItems(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                      : window->contentItem())) {
        if (isShown(item) && QByteArray(item->metaObject()->className()).contains(kind) &&
            item->property(property) == value)
            return item;
    }
    return nullptr;
}

} // namespace

class AppEndToEndTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_local;
    std::optional<ServiceConfig> m_config;
    std::unique_ptr<AppRun> m_run;
    QPointer<QQuickWindow> m_window;
    QString m_shareLink;
    int m_port = 0;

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
        // The menu may still be placed against the window's edge after it reports opened; it
        // stands where it stays once a frame has been drawn since, as placing comes first.
        QSignalSpy drawn(m_window.data(), &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait());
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

    // Types `name` into the open save dialog's name field and presses its "Save" button.
    void typeIntoSaveDialog(const QString &name) {
        QObject *dialog = m_window->findChild<QObject *>(u"saveFileDialog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 10000);
        QQuickItem *field = nullptr;
        QTRY_VERIFY(
            (field = itemWith(m_window, "TextField", "objectName", u"fileNameTextField"_s)));
        QQuickItem *save = itemWith(m_window, "Button", "text", u"Save"_s);
        QVERIFY(save);
        // The dialog may still be moving in: click until the field takes the focus.
        for (int i = 0; i < 30 && !field->hasActiveFocus(); ++i) {
            click(field);
            if (QTest::qWaitFor([field] { return field->hasActiveFocus(); }, 100))
                break;
        }
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(m_window.data(), Qt::Key_A, Qt::ControlModifier);
        typeText(name);
        QTRY_COMPARE(field->property("text").toString(), name);
        click(save);
    }

    DownloadManager *downloads() const { return controller()->downloadManager(); }

    bool lastDownloadCompleted() const {
        const auto &list = downloads()->downloads();
        return !list.isEmpty() && list.last().status.phase == DownloadPhase::completed;
    }

private slots:
    void initTestCase() {
        // The save dialog starts in the home folder's downloads: one of the test's own.
        QVERIFY(QDir().mkpath(m_local.filePath(u"home/Downloads"_s)));
        qputenv("HOME", m_local.filePath(u"home"_s).toUtf8());
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY(write(drivePath(u"Projects/plan.txt"_s), "the plan\n"));
        QVERIFY(write(drivePath(u"welcome.txt"_s), "hello\n"));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        auto config = configAgainst(
            m_server.apiRoot(), m_server.certificatePath(), m_local.filePath(u"none.conf"_s),
            {u"--share-link-root"_s, m_server.apiRoot().resolved(QUrl(u"/s/"_s)).toString()});
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_config = *config;
    }

    void startsOnTheLoginScreenWithoutATrayItem() {
        m_run = std::make_unique<AppRun>(*m_config, tokenFile());
        m_window = m_run->context.newWindow();
        QVERIFY(m_window && QTest::qWaitForWindowExposed(m_window));
        QVERIFY(shown(u"loginView"_s));
        // A tray item wrongly made before sign-in would appear within this spell.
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
        QVERIFY(dropUrlsOn(pane, {QUrl::fromLocalFile(local)}));

        QTRY_VERIFY_WITH_TIMEOUT(shown(u"row_dropped notes.txt"_s), 10000);
        QCOMPARE(readAll(drivePath(u"Projects/dropped notes.txt"_s)), bytes);
        QCOMPARE(m_run->uploads.uploads().last().status.phase, UploadPhase::completed);
    }

    // A drop reported Move, and a file manager that honours it deletes the user's original.
    void dropFromAnotherWindowIsACopy() {
        const QString local = m_local.filePath(u"dragged.txt"_s);
        QVERIFY(write(local, "dragged from another window\n"));
        QQuickItem *pane = shown(u"fileListView"_s);
        QVERIFY(pane);
        DragSource source;
        source.urls = {QUrl::fromLocalFile(local)};
        source.setFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        source.setGeometry(m_window->x() + 40, m_window->y() + m_window->height() - 160, 120, 120);
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));
        const QPoint target =
            pane->mapToScene(QPointF(pane->width() / 2, pane->height() / 2)).toPoint();
        QPointer<QQuickWindow> window = m_window;
        source.duringDrag = [&source, window, target] {
            const QPoint start(60, 60);
            for (int step = 1; step <= 10; ++step) {
                const QPoint global =
                    source.mapToGlobal(start) +
                    (window->mapToGlobal(target) - source.mapToGlobal(start)) * step / 10;
                QTest::mouseMove(window, window->mapFromGlobal(global));
                // The drag follows a pointer that moves in real time.
                QTest::qWait(20);
            }
            QTest::mouseRelease(window, Qt::LeftButton, {}, target);
        };
        QTest::mousePress(&source, Qt::LeftButton, {}, QPoint(60, 60));
        QTRY_VERIFY(source.result.has_value());
        QCOMPARE(*source.result, Qt::CopyAction);
        // The answer to the last hover before the drop, which a file manager may act on instead.
        QVERIFY(!source.hovered.isEmpty());
        QCOMPARE(source.hovered.constLast(), Qt::CopyAction);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"row_dragged.txt"_s), 10000);
        QVERIFY(QFile::exists(local));
    }

    void downloadsItThroughTheSaveDialog() {
        chooseFromMenu(u"dropped notes.txt"_s, u"menuDownload"_s);
        const QString target = m_local.filePath(u"saved/notes copy.txt"_s);
        QDir().mkpath(m_local.filePath(u"saved"_s));
        answerSaveDialog(target);
        QTRY_VERIFY_WITH_TIMEOUT(lastDownloadCompleted(), 10000);
        QCOMPARE(readAll(target), readAll(drivePath(u"Projects/dropped notes.txt"_s)));
    }

    // Typed into Qt's own dialog, a name came back without a scheme and the download was
    // thrown away; the dialog also read "Open".
    void saveDialogTakesATypedName() {
        chooseFromMenu(u"dropped notes.txt"_s, u"menuDownload"_s);
        QObject *dialog = m_window->findChild<QObject *>(u"saveFileDialog"_s);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), 10000);
        QQuickItem *save = nullptr;
        QTRY_VERIFY((save = itemWith(m_window, "Button", "text", u"Save"_s)));
        QVERIFY(!itemWith(m_window, "Button", "text", u"Open"_s));

        const qsizetype before = downloads()->downloads().size();
        typeIntoSaveDialog(u"typed name.txt"_s);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(downloads()->downloads().size(), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(lastDownloadCompleted(), 10000);
        const QString folder = QUrl(dialog->property("currentFolder").toUrl()).toLocalFile();
        QCOMPARE(readAll(QDir(folder).filePath(u"typed name.txt"_s)),
                 readAll(drivePath(u"Projects/dropped notes.txt"_s)));
    }

    // A file chosen in the save dialog that already existed was replaced without a question.
    void saveDialogConfirmsOverwrite() {
        QObject *dialog = m_window->findChild<QObject *>(u"saveFileDialog"_s);
        QObject *question = m_window->findChild<QObject *>(u"replaceQuestion"_s);
        QVERIFY(dialog && question);
        const QString target = QDir(QUrl(dialog->property("currentFolder").toUrl()).toLocalFile())
                                   .filePath(u"existing.txt"_s);
        QVERIFY(write(target, "mine, keep me\n"));
        const qsizetype before = downloads()->downloads().size();

        chooseFromMenu(u"dropped notes.txt"_s, u"menuDownload"_s);
        typeIntoSaveDialog(u"existing.txt"_s);
        QTRY_VERIFY(question->property("opened").toBool());
        QVERIFY(findVisibleItem(m_window, u"replaceQuestionText"_s)
                    ->property("text")
                    .toString()
                    .contains(u"“existing.txt” already exists"_s));
        click(findVisibleItem(m_window, u"replaceQuestionCancel"_s));
        // Not replaced: the dialog is back to choose again.
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(readAll(target), QByteArray("mine, keep me\n"));
        QCOMPARE(downloads()->downloads().size(), before);

        typeIntoSaveDialog(u"existing.txt"_s);
        QTRY_VERIFY(question->property("opened").toBool());
        click(findVisibleItem(m_window, u"replaceQuestionAccept"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            lastDownloadCompleted() && downloads()->downloads().size() == before + 1, 10000);
        QCOMPARE(readAll(target), readAll(drivePath(u"Projects/dropped notes.txt"_s)));
    }

    void sharesItAndCopiesItsLink() {
        chooseFromMenu(u"dropped notes.txt"_s, u"menuShare"_s);
        // Once shared, the entry's menu offers its link.
        QGuiApplication::clipboard()->setText(u"something else"_s);
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s), 10000);
        QTRY_VERIFY(shown(u"row_dropped notes.txt"_s) &&
                    shown(u"row_dropped notes.txt"_s)->property("shared").toBool());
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

    // A mistyped link saved the service's refusal as "Shared File" and showed it completed.
    void mistypedShareLinkFailsTheRow() {
        click(shown(u"downloadLinkButton"_s));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = shown(u"downloadLinkDialogField"_s)));
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        const QString link = m_config->shareLinkRoot + u"doesnotexist"_s;
        typeText(link);
        QTRY_COMPARE(field->property("text").toString(), link);
        click(shown(u"downloadLinkDialogAccept"_s));
        const QString target = m_local.filePath(u"saved/Shared File"_s);
        answerSaveDialog(target);
        QTRY_VERIFY_WITH_TIMEOUT(!downloads()->downloads().isEmpty() &&
                                     downloads()->downloads().last().status.phase ==
                                         DownloadPhase::failed,
                                 10000);
        const QString why = downloads()->downloads().last().status.message;
        QVERIFY2(why.contains(u"not valid"_s), qPrintable(why));
        QVERIFY(!QFile::exists(target));
    }

    // New Folder with a name the service refuses closed its dialog and said nothing.
    void refusedNewFolderShowsItsMessage() {
        ContentView *c = controller();
        c->createFolder(u"plan.txt"_s);
        QQuickItem *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = shown(u"paneMessageStrip"_s)), 10000);
        const QString text =
            findVisibleItem(strip, u"messageStripText"_s)->property("text").toString();
        QVERIFY2(text.startsWith(u"The service did not create the folder “plan.txt”"_s),
                 qPrintable(text));
        QVERIFY(!findVisibleItem(strip, u"messageStripRetry"_s));
        // The refusal stays said after the folder was listed again.
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s), 10000);
        QVERIFY(shown(u"paneMessageStrip"_s));
        click(findVisibleItem(strip, u"messageStripDismiss"_s));
        QTRY_VERIFY(!shown(u"paneMessageStrip"_s));
    }

    // A delete removed the entry at once, with no way back.
    void deleteAsksFirst() {
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s) && shown(u"row_dragged.txt"_s), 10000);
        QObject *question = m_window->findChild<QObject *>(u"deleteQuestion"_s);
        QVERIFY(question);
        chooseFromMenu(u"dragged.txt"_s, u"menuDelete"_s);
        QTRY_VERIFY(question->property("opened").toBool());
        QVERIFY(findVisibleItem(m_window, u"deleteQuestionText"_s)
                    ->property("text")
                    .toString()
                    .contains(u"“dragged.txt”"_s));
        click(findVisibleItem(m_window, u"deleteQuestionCancel"_s));
        QTRY_VERIFY(!question->property("opened").toBool());
        // A delete wrongly sent on cancel would land within this spell.
        QTest::qWait(300);
        QVERIFY(QFile::exists(drivePath(u"Projects/dragged.txt"_s)));
        QVERIFY(shown(u"row_dragged.txt"_s));

        chooseFromMenu(u"dragged.txt"_s, u"menuDelete"_s);
        QTRY_VERIFY(question->property("opened").toBool());
        click(findVisibleItem(m_window, u"deleteQuestionAccept"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(u"row_dragged.txt"_s) && listed(u"Projects"_s), 10000);
        QVERIFY(!QFile::exists(drivePath(u"Projects/dragged.txt"_s)));
    }

    // With the service gone, opening a folder showed its path above the old folder's entries.
    void failedListingShowsTheErrorNotTheOldEntries() {
        controller()->setCurrentDir(QString());
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_welcome.txt"_s), 10000);
        m_port = m_server.apiRoot().port();
        m_server.stop();
        controller()->setCurrentDir(u"Projects"_s);
        QQuickItem *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = shown(u"paneMessageStrip"_s)), 10000);
        QVERIFY(listed(u"Projects"_s));
        const QString text =
            findVisibleItem(strip, u"messageStripText"_s)->property("text").toString();
        QVERIFY2(text.startsWith(u"“Projects” could not be listed: "_s), qPrintable(text));
        QVERIFY(!shown(u"row_welcome.txt"_s));
        QCOMPARE(controller()->fileCount(), 0);
        QVERIFY(findVisibleItem(strip, u"messageStripRetry"_s));

        // Back again: Retry lists the folder and the strip goes.
        QVERIFY2(m_server.start({u"--port"_s, QString::number(m_port)}),
                 qPrintable(m_server.lastError()));
        click(findVisibleItem(strip, u"messageStripRetry"_s));
        QTRY_VERIFY_WITH_TIMEOUT(listed(u"Projects"_s) && shown(u"row_plan.txt"_s), 10000);
        QVERIFY(!shown(u"paneMessageStrip"_s));
    }

    // A session the service no longer knows showed an empty drive.
    void refusedSessionOffersSignInAgain() {
        m_server.stop();
        QVERIFY(QFile::remove(m_server.statePath() + u"/sessions"_s));
        QVERIFY2(m_server.start({u"--port"_s, QString::number(m_port)}),
                 qPrintable(m_server.lastError()));
        controller()->reload();
        QQuickItem *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = shown(u"paneMessageStrip"_s)), 10000);
        const QString text =
            findVisibleItem(strip, u"messageStripText"_s)->property("text").toString();
        QVERIFY2(text.startsWith(u"The service refused to list “Projects”"_s), qPrintable(text));
        QQuickItem *again = findVisibleItem(strip, u"messageStripSignIn"_s);
        QVERIFY(again);
        // The strip's buttons change with its message: one frame more places them where they
        // are drawn, so that the click lands on the button.
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(drawn.wait());
        click(again);
        QTRY_VERIFY(shown(u"loginView"_s));
        QTRY_COMPARE(shown(u"usernameField"_s)->property("text").toString(), kUser);
        signInThroughTheLoginScreen();
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_Projects"_s), 10000);
    }

    void logsOutAndInAgainWithStillOneTrayItem() {
        const QPointer<tray::StatusBarManager> item = trayItem();
        click(shown(u"logoutButton"_s));
        QTRY_VERIFY(shown(u"loginView"_s));
        QVERIFY(!QFile::exists(tokenFile()) || readAll(tokenFile()).isEmpty());

        signInThroughTheLoginScreen();
        QVERIFY2(item && trayItem() == item, "a second item was made");
        // A second icon wrongly embedded would show up within this spell.
        QTest::qWait(300);
        QCOMPARE(trayhost::embeddedIconCount(), 1);

        // A second window shows the main window at once; still one item.
        QQuickWindow *second = m_run->context.newWindow();
        QVERIFY(second && QTest::qWaitForWindowExposed(second));
        QTRY_VERIFY(findVisibleItem(second, u"mainView"_s));
        // A second item wrongly made for the new window would appear within this spell.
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
        // Qt.quit() had no receiver: every window closes and the run ends with status 0.
        QTRY_COMPARE(m_run->exitCode, std::optional<int>(0));
        QCOMPARE(m_run->context.windowCount(), 0);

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
