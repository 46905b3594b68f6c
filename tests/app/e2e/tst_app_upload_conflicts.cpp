// SPDX-License-Identifier: Apache-2.0
// Uploads that meet a name the drive already holds, as a user meets them: the real application
// in-process against the real reference service, dropping files on the file pane and on the tray
// panel's drop area and picking one in the upload picker, and answering the question in its
// window. What the service received is read from its drive folder and its request log. The slots
// are one story and run in order.
#include "AppHarness.h"
#include "AppRun.h"
#include "StatusBarManager.h"
#include "TrayHost.h"

#include "browser/ContentView.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QDir>
#include <QDropEvent>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"fern"_s;
const QString kPassword = u"conflict-Pass-7"_s;
const QByteArray kDrivesCopy = "the drive's a.txt\n";

} // namespace

class UploadConflictsEndToEndTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_local;
    std::optional<ServiceConfig> m_config;
    std::unique_ptr<AppRun> m_run;
    QPointer<QQuickWindow> m_window;
    int m_localFiles = 0;

    QString drivePath(const QString &path) const {
        return m_server.rootPath() + u'/' + kUser + u'/' + path;
    }
    QStringList driveNames(const QString &dir = QString()) const {
        return QDir(drivePath(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A local file of this name with these bytes, each in a folder of its own.
    QUrl localFile(const QString &name, const QByteArray &bytes) {
        const QString path =
            m_local.filePath(u"files/"_s + QString::number(++m_localFiles) + u'/' + name);
        if (!write(path, bytes))
            return {};
        return QUrl::fromLocalFile(path);
    }

    // A local folder named `name` holding these files (paths below it, with their bytes), in a
    // folder of its own.
    QUrl localFolder(const QString &name, const QMap<QString, QByteArray> &files) {
        const QString root =
            m_local.filePath(u"files/"_s + QString::number(++m_localFiles) + u'/' + name);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!write(root + u'/' + it.key(), it.value()))
                return {};
        }
        return QUrl::fromLocalFile(root);
    }
    static QStringList sorted(QStringList names) {
        names.sort();
        return names;
    }
    // Counts the questions `planner` opens from now on, until the returned connection goes.
    QMetaObject::Connection countQuestions(UploadPlanner *planner, int &questions) {
        return connect(planner, &UploadPlanner::questionChanged, this, [planner, &questions] {
            if (planner->isAsking())
                ++questions;
        });
    }

    QQuickItem *shown(const QString &name) const { return findVisibleItem(m_window, name); }
    ContentView *controller() const {
        QQuickItem *main = shown(u"mainView"_s);
        return main ? main->property("controller").value<ContentView *>() : nullptr;
    }
    UploadPlanner *planner() const { return controller()->uploadPlanner(); }
    bool listed(const QString &dir) const {
        ContentView *c = controller();
        return c && c->currentDir() == dir && !c->isLoading() && !c->isNavigating();
    }
    qsizetype requestsTo(const char *endpoint) {
        return m_server.log().count(QByteArray("POST /api/") + endpoint);
    }
    bool lastUploadIs(UploadPhase phase) const {
        const auto &list = m_run->uploads.uploads();
        return !list.isEmpty() && list.last().status.phase == phase;
    }
    bool noUploadRunning() const {
        for (const UploadTask &task : m_run->uploads.uploads()) {
            if (task.status.is(UploadPhase::pending) || task.status.is(UploadPhase::uploading))
                return false;
        }
        return true;
    }

    void dropOnThePane(const QList<QUrl> &urls) {
        QQuickItem *pane = shown(u"fileListView"_s);
        QVERIFY(pane);
        QVERIFY(dropUrlsOn(pane, urls));
    }
    // The question as the window shows it, once it is open.
    void waitForTheQuestion(QQuickWindow *window, const QString &name) {
        QQuickItem *title = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((title = findVisibleItem(window, u"uploadConflictTitle"_s)),
                                 10000);
        QTRY_VERIFY(title->property("text").toString().contains(name));
        QObject *dialog = window->findChild<QObject *>(u"uploadConflictDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Its texts may have changed its size: one frame more places it where it is drawn.
        waitForAFrame(window);
    }
    static void waitForAFrame(QQuickWindow *window) {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(drawn.wait());
    }
    void answer(QQuickWindow *window, const QString &button) {
        QQuickItem *choice = nullptr;
        QTRY_VERIFY((choice = findVisibleItem(window, button)) && choice->width() > 0);
        waitForAFrame(window);
        click(choice);
        QTRY_VERIFY(!findVisibleItem(window, u"uploadConflictTitle"_s));
    }

private slots:
    void initTestCase() {
        if (!trayhost::waitForTray())
            QSKIP("No system tray on this display: run through with-tray-host.sh (Xvfb, trayer)");
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY(write(drivePath(u"a.txt"_s), kDrivesCopy));
        QVERIFY(write(drivePath(u"Docs/inside.txt"_s), "inside\n"));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        auto config = configAgainst(m_server.apiRoot(), m_server.certificatePath(),
                                    m_local.filePath(u"none.conf"_s));
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_config = *config;

        m_run = std::make_unique<AppRun>(*m_config, m_local.filePath(u"session-token"_s));
        m_window = m_run->context.newWindow();
        QVERIFY(m_window && QTest::qWaitForWindowExposed(m_window));
        signInThroughTheLoginScreen(m_window, kUser, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_a.txt"_s), 10000);
    }

    void aDropOfATakenNameAsksAndSendsNothingMeanwhile() {
        const qsizetype uploadsBefore = requestsTo("upload.php");
        dropOnThePane({localFile(u"a.txt"_s, "replacement\n")});
        waitForTheQuestion(m_window, u"a.txt"_s);
        QCOMPARE(planner()->conflictCount(), 1);
        // One taken name: nothing to apply to the rest.
        QVERIFY(!shown(u"uploadConflictApplyToAll"_s));
        // An upload wrongly sent while the question is open would arrive within this spell.
        QTest::qWait(300);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore);
        QCOMPARE(readAll(drivePath(u"a.txt"_s)), kDrivesCopy);
    }

    void replaceReplaces() {
        answer(m_window, u"uploadConflictReplace"_s);
        QTRY_VERIFY_WITH_TIMEOUT(lastUploadIs(UploadPhase::completed), 10000);
        QCOMPARE(readAll(drivePath(u"a.txt"_s)), QByteArray("replacement\n"));
        QCOMPARE(driveNames(), (QStringList{u"Docs"_s, u"a.txt"_s}));
    }

    void keepBothNumbersEachCopy() {
        dropOnThePane({localFile(u"a.txt"_s, "first copy\n")});
        waitForTheQuestion(m_window, u"a.txt"_s);
        answer(m_window, u"uploadConflictKeepBoth"_s);
        // At once, while the first copy may still be on its way: its name counts as taken.
        dropOnThePane({localFile(u"a.txt"_s, "second copy\n")});
        waitForTheQuestion(m_window, u"a.txt"_s);
        answer(m_window, u"uploadConflictKeepBoth"_s);

        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()), 10000);
        QCOMPARE(readAll(drivePath(u"a.txt"_s)), QByteArray("replacement\n"));
        QCOMPARE(readAll(drivePath(u"a (1).txt"_s)), QByteArray("first copy\n"));
        QCOMPARE(readAll(drivePath(u"a (2).txt"_s)), QByteArray("second copy\n"));
        QTRY_VERIFY(shown(u"row_a (2).txt"_s));
        QCOMPARE(m_run->uploads.uploads().last().filename, u"a (2).txt"_s);
    }

    void skipSendsNothingAndListsASkippedRow() {
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()), 10000);
        const qsizetype uploadsBefore = requestsTo("upload.php");
        const qsizetype rowsBefore = m_run->uploads.uploads().size();
        dropOnThePane({localFile(u"a (1).txt"_s, "not wanted\n")});
        waitForTheQuestion(m_window, u"a (1).txt"_s);
        answer(m_window, u"uploadConflictSkip"_s);

        QTRY_COMPARE(m_run->uploads.uploads().size(), rowsBefore + 1);
        QVERIFY(lastUploadIs(UploadPhase::skipped));
        QCOMPARE(m_run->uploads.uploads().last().filename, u"a (1).txt"_s);
        // A skipped file wrongly sent would arrive within this spell.
        QTest::qWait(500);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore);
        QCOMPARE(readAll(drivePath(u"a (1).txt"_s)), QByteArray("first copy\n"));
    }

    void aBatchWithApplyToAllAsksOnce() {
        // Placed by another client: the window learns of them by listing again.
        QVERIFY(write(drivePath(u"two.txt"_s), "drive two\n"));
        QVERIFY(write(drivePath(u"four.txt"_s), "drive four\n"));
        controller()->reload();
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()) && shown(u"row_four.txt"_s), 10000);

        QList<QUrl> batch;
        for (const QString &name :
             {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s, u"four.txt"_s, u"five.txt"_s})
            batch.append(localFile(name, "local " + name.toUtf8() + '\n'));
        int questions = 0;
        connect(planner(), &UploadPlanner::questionChanged, this, [this, &questions] {
            if (planner()->isAsking())
                ++questions;
        });
        dropOnThePane(batch);
        waitForTheQuestion(m_window, u"two.txt"_s);
        QTRY_VERIFY(
            shown(u"uploadConflictText"_s)->property("text").toString().startsWith(u"2 items"_s));
        QQuickItem *applyToAll = shown(u"uploadConflictApplyToAll"_s);
        QVERIFY(applyToAll);
        // The count in the text may have moved the box since the question opened.
        waitForAFrame(m_window);
        click(applyToAll);
        QTRY_VERIFY(applyToAll->property("checked").toBool());
        answer(m_window, u"uploadConflictKeepBoth"_s);

        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()), 10000);
        // A second question, wrongly asked, would come within this spell.
        QTest::qWait(300);
        QCOMPARE(questions, 1);
        QVERIFY(!planner()->isAsking());
        QCOMPARE(readAll(drivePath(u"two.txt"_s)), QByteArray("drive two\n"));
        QCOMPARE(readAll(drivePath(u"two (1).txt"_s)), QByteArray("local two.txt\n"));
        QCOMPARE(readAll(drivePath(u"four (1).txt"_s)), QByteArray("local four.txt\n"));
        for (const char *name : {"one.txt", "three.txt", "five.txt"})
            QCOMPARE(readAll(drivePath(QString::fromLatin1(name))),
                     QByteArray("local ") + name + '\n');
        disconnect(planner(), &UploadPlanner::questionChanged, this, nullptr);
    }

    void aFileNeverReplacesAFolder() {
        const qsizetype uploadsBefore = requestsTo("upload.php");
        dropOnThePane({localFile(u"Docs"_s, "a file named like the folder\n")});
        QTRY_VERIFY_WITH_TIMEOUT(lastUploadIs(UploadPhase::failed), 10000);
        QCOMPARE(m_run->uploads.uploads().last().filename, u"Docs"_s);
        QVERIFY(m_run->uploads.uploads().last().status.message.contains(u"folder"_s));
        QVERIFY(!planner()->isAsking());
        // An upload wrongly sent over the folder would arrive within this spell.
        QTest::qWait(300);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore);
        QCOMPARE(driveNames(u"Docs"_s), QStringList{u"inside.txt"_s});
    }

    // A folder dropped onto its namesake merges into it level by level: nothing new is made
    // beside it, and the one file whose name is taken is the one question.
    void aFolderOntoItsNamesakeMergesAskingOnlyForTheTakenFile() {
        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()), 10000);
        const QStringList rootBefore = driveNames();
        const qsizetype uploadsBefore = requestsTo("upload.php");
        const qsizetype foldersBefore = requestsTo("newDir.php");
        int questions = 0;
        const auto counting = countQuestions(planner(), questions);
        dropOnThePane({localFolder(u"Docs"_s, {{u"inside.txt"_s, "local inside\n"},
                                               {u"fresh.txt"_s, "fresh\n"},
                                               {u"Sub/deep.txt"_s, "deep\n"}})});
        waitForTheQuestion(m_window, u"inside.txt"_s);
        QCOMPARE(planner()->conflictFolder(), u"Docs"_s);
        QCOMPARE(planner()->conflictCount(), 1);
        QVERIFY(!shown(u"uploadConflictApplyToAll"_s));
        // The whole drop waits for the answer: an upload or a folder sent meanwhile would
        // arrive within this spell.
        QTest::qWait(300);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore);
        QCOMPARE(requestsTo("newDir.php"), foldersBefore);
        answer(m_window, u"uploadConflictKeepBoth"_s);

        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()) &&
                                     QFileInfo::exists(drivePath(u"Docs/Sub/deep.txt"_s)),
                                 10000);
        // A second question, wrongly asked for a deeper level, would come within this spell.
        QTest::qWait(300);
        disconnect(counting);
        QCOMPARE(questions, 1);
        QCOMPARE(driveNames(), rootBefore);
        QCOMPARE(sorted(driveNames(u"Docs"_s)),
                 sorted({u"Sub"_s, u"fresh.txt"_s, u"inside (1).txt"_s, u"inside.txt"_s}));
        QCOMPARE(readAll(drivePath(u"Docs/inside.txt"_s)), QByteArray("inside\n"));
        QCOMPARE(readAll(drivePath(u"Docs/inside (1).txt"_s)), QByteArray("local inside\n"));
        QCOMPARE(readAll(drivePath(u"Docs/fresh.txt"_s)), QByteArray("fresh\n"));
        QCOMPARE(readAll(drivePath(u"Docs/Sub/deep.txt"_s)), QByteArray("deep\n"));
        // Docs is there already: only Sub is made.
        QCOMPARE(requestsTo("newDir.php"), foldersBefore + 1);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore + 3);
    }

    void thePickerAsksToo() {
        QTRY_VERIFY_WITH_TIMEOUT(listed(QString()), 10000);
        QObject *picker = m_window->findChild<QObject *>(u"uploadPicker"_s);
        QVERIFY(picker);
        // The toolbar's "Upload File", not the upload panel's button of the same object name.
        QQuickItem *uploadFile = nullptr;
        for (QQuickItem *item : allItems(shown(u"fileListView"_s))) {
            if (item->objectName() == u"uploadButton" && item->property("tip") == u"Upload File"_s)
                uploadFile = item;
        }
        QVERIFY(uploadFile && isShown(uploadFile));
        click(uploadFile);
        QTRY_VERIFY(picker->property("visible").toBool());
        // The non-native picker cannot be steered to a file from here; what it reports on
        // acceptance is its selected file, so that is set and the acceptance announced.
        picker->setProperty("selectedFile", localFile(u"one.txt"_s, "picked one\n"));
        QMetaObject::invokeMethod(picker, "accepted");
        QVERIFY(QMetaObject::invokeMethod(picker, "close"));
        waitForTheQuestion(m_window, u"one.txt"_s);
        answer(m_window, u"uploadConflictReplace"_s);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(drivePath(u"one.txt"_s)) == "picked one\n", 10000);
    }

    void theTrayDropIntoTheRootListsItAndAsks() {
        // The window's own reload after the last upload is done before counting.
        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()), 10000);
        tray::StatusBarManager *item = m_run->statusBar.statusBarManager();
        QVERIFY(item);
        item->togglePopover();
        QQuickView *panel = item->popover();
        QTRY_VERIFY(panel->isActive());
        QTRY_VERIFY(findVisibleItem(panel, u"dropZone"_s));
        // The panel has no listing of its own: it lists the root before it asks.
        const qsizetype listingsBefore = requestsTo("viewAll.php");
        const qsizetype uploadsBefore = requestsTo("upload.php");
        QVERIFY(dropUrlsOn(findVisibleItem(panel, u"dropZone"_s),
                           {localFile(u"a.txt"_s, "from the tray\n")}));
        waitForTheQuestion(panel, u"a.txt"_s);
        QTRY_COMPARE(requestsTo("viewAll.php"), listingsBefore + 1);
        QCOMPARE(requestsTo("upload.php"), uploadsBefore);
        answer(panel, u"uploadConflictKeepBoth"_s);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(drivePath(u"a (3).txt"_s)) == "from the tray\n", 10000);
        QCOMPARE(readAll(drivePath(u"a.txt"_s)), QByteArray("replacement\n"));
    }

    // The tray panel's drop takes folders too, merging and asking as the window does.
    void aFolderOnTheTrayMergesAndAsksInThePanel() {
        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning() && listed(QString()), 10000);
        tray::StatusBarManager *item = m_run->statusBar.statusBarManager();
        QVERIFY(item);
        QQuickView *panel = item->popover();
        if (!panel->isVisible())
            item->togglePopover();
        QTRY_VERIFY(panel->isActive());
        QTRY_VERIFY(findVisibleItem(panel, u"dropZone"_s));
        UploadPlanner *trayPlanner = m_run->statusBar.statusBarManager()->state()->uploadPlanner();
        const qsizetype uploadsBefore = requestsTo("upload.php");
        int questions = 0;
        const auto counting = countQuestions(trayPlanner, questions);
        QVERIFY(dropUrlsOn(findVisibleItem(panel, u"dropZone"_s),
                           {localFolder(u"Docs"_s, {{u"fresh.txt"_s, "fresh again\n"},
                                                    {u"Sub/tray.txt"_s, "from the tray\n"}})}));
        waitForTheQuestion(panel, u"fresh.txt"_s);
        QCOMPARE(trayPlanner->conflictFolder(), u"Docs"_s);
        answer(panel, u"uploadConflictSkip"_s);

        QTRY_VERIFY_WITH_TIMEOUT(readAll(drivePath(u"Docs/Sub/tray.txt"_s)) == "from the tray\n",
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(noUploadRunning(), 10000);
        // A second question, wrongly asked, would come within this spell.
        QTest::qWait(300);
        disconnect(counting);
        QCOMPARE(questions, 1);
        QCOMPARE(readAll(drivePath(u"Docs/fresh.txt"_s)), QByteArray("fresh\n"));
        QCOMPARE(sorted(driveNames(u"Docs/Sub"_s)), sorted({u"deep.txt"_s, u"tray.txt"_s}));
        QCOMPARE(requestsTo("upload.php"), uploadsBefore + 1);
        bool skippedRow = false;
        for (const UploadTask &task : m_run->uploads.uploads())
            skippedRow |= task.filename == u"fresh.txt" && task.status.is(UploadPhase::skipped);
        QVERIFY(skippedRow);
    }

    void cleanupTestCase() { m_run.reset(); }
};

QTEST_MAIN(UploadConflictsEndToEndTest)
#include "tst_app_upload_conflicts.moc"
