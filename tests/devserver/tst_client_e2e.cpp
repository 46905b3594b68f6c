// SPDX-License-Identifier: Apache-2.0
// The client's own core against the real reference service over HTTPS: what a user does in the
// main window, from signing in to downloading a file somebody shared.
#include "browser/ContentView.h"
#include "browser/FolderPaths.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "session/LoginController.h"
#include "transfers/DownloadManager.h"
#include "transfers/DownloadSaveDialog.h"
#include "transfers/UploadManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "DevServer.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Answers every save dialog with the next path it was given, and remembers what it suggested.
class ScriptedSaveDialog : public SaveDialog {
public:
    QStringList answers;
    QStringList suggestions;

    void chooseSaveLocation(const QString &suggestedName, Answer answer) override {
        suggestions.append(suggestedName);
        // Answers are used up in order. Once the list is empty the dialog answers with no path at
        // all.
        answer(answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst()));
    }
};

const QString kUser = u"zoe"_s;
// The characters &, =, + and space have a meaning in form bodies, and ö takes two bytes in UTF-8,
// so signing in also exercises the encoding on the way to the service.
const QString kPassword = u"p&ss=+ wörd"_s;

} // namespace

// Qt Test runs the slots in the order they are declared, and they build on each other: one
// service, one APIService and one AuthManager last for the whole run. The failed sign-in must
// leave m_auth signed out, signIn() then fills it for the browsing test, and signOut() comes last
// because it takes the token away.
class ClientEndToEndTest : public QObject {
    Q_OBJECT

    DevServer m_server;
    // Declared before the service and the auth manager, so it is destroyed after them and the
    // token file's folder outlives its user.
    QTemporaryDir m_local;
    std::unique_ptr<APIService> m_service;
    std::unique_ptr<AuthManager> m_auth;

    QString localPath(const QString &name) const { return m_local.filePath(name); }

    // A file that is missing or cannot be opened reads as empty, which the check on the revoked
    // link relies on.
    static QByteArray readAll(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.addUser(kUser, kPassword));
        QVERIFY2(m_server.start(), qPrintable(m_server.lastError()));
        // The settings are given as a command line with the program name first. The empty
        // environment and a path to a configuration file that was not created keep the settings of
        // the machine out of the test.
        const auto config = ServiceConfig::load(
            {u"quorvel"_s, u"--api-root"_s, m_server.apiRoot().toString(), u"--ca-certificates"_s,
             m_server.certificatePath(), u"--share-link-root"_s,
             m_server.apiRoot().resolved(QUrl(u"/s/"_s)).toString()},
            QProcessEnvironment(), localPath(u"none.conf"_s));
        // The message can be evaluated even when the check passes, so error() is asked for only
        // when loading failed.
        QVERIFY2(config, config ? "" : qPrintable(config.error()));
        m_service = std::make_unique<APIService>(*config);
        m_auth =
            std::make_unique<AuthManager>(std::make_unique<FileTokenStore>(localPath(u"token"_s)));
        QVERIFY(m_auth->waitForReady(std::chrono::seconds(5)));
    }

    void signInWithTheWrongPasswordShowsTheServicesMessage() {
        LoginController login(m_service.get(), m_auth.get());
        login.setUsername(kUser);
        login.setPassword(u"wrong"_s);
        login.handleLogin();
        QTRY_VERIFY(!login.isLoading());
        QVERIFY(login.hasErrorMessage());
        QVERIFY(!m_auth->isAuthenticated());
    }

    void signIn() {
        // The controller lives only for this test. What remains of the sign-in is the token in
        // m_auth, which the next tests use.
        LoginController login(m_service.get(), m_auth.get());
        login.setUsername(kUser);
        login.setPassword(kPassword);
        login.handleLogin();
        QTRY_VERIFY_WITH_TIMEOUT(m_auth->isAuthenticated(), 10000);
        QVERIFY(!login.hasErrorMessage());
        QVERIFY(!m_auth->token().isEmpty());
    }

    // Takes one file through its whole life in a single test, because each step needs the state
    // the one before it left: folder, upload, download, share, unshare, rename and delete.
    void browseUploadShareAndDownload() {
        ScriptedSaveDialog dialog;
        UploadManager uploads(m_service.get());
        ContentView view(m_service.get(), m_auth.get(), &uploads,
                         new DownloadManager(m_service.get(), &dialog));
        QStringList log;
        view.setLogSink([&log](const QString &line) { log.append(line); });

        view.windowShown();
        QTRY_VERIFY(!view.isNavigating());
        QVERIFY(m_auth->hasStorage());

        // A folder whose name needs every kind of escaping, and a file inside it.
        const QString folder = u"Q&A + 100% \"draft\" été"_s;
        view.createFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(view.folderTree()->rowCount() == 2, 10000);
        QCOMPARE(view.folderTree()->rows().at(1).path, folder);
        view.navigateTo(folder);
        // Checked without waiting: the current folder changes at once, while its listing arrives
        // later.
        QCOMPARE(view.currentDir(), folder);
        QTRY_VERIFY(!view.isNavigating());
        QCOMPARE(view.fileCount(), 0);

        // The content holds a line that looks like a multipart delimiter, and a NUL byte, so an
        // upload that is split or cut at either shows up.
        static const char raw[] = "bytes & more bytes\r\n--Boundary-x\r\n\0tail";
        // The explicit size keeps the embedded NUL and drops only the terminator, which gives 39
        // bytes. Building the array from the bare pointer would stop at the NUL, after 34.
        const QByteArray content(raw, sizeof(raw) - 1);
        QFile source(localPath(u"notes + ideas.txt"_s));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(content);
        // Closing flushes the bytes to disk before the upload reads the file.
        source.close();
        QVERIFY(view.dropFiles({QUrl::fromLocalFile(source.fileName())}));
        QTRY_VERIFY_WITH_TIMEOUT(view.fileCount() == 1, 10000);
        QCOMPARE(view.files().first().filename, u"notes + ideas.txt"_s);
        QCOMPARE(view.files().first().filesize, content.size());

        // Download through the save dialog, over a file that is already there.
        dialog.answers = {localPath(u"copy.txt"_s)};
        QFile stale(localPath(u"copy.txt"_s));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        view.downloadFile(u"notes + ideas.txt"_s);
        // value(0) returns a default task while the list is still empty, so polling can begin
        // before the row exists.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.downloadManager()->downloads().value(0).status.is(DownloadPhase::completed),
            10000);
        QCOMPARE(readAll(localPath(u"copy.txt"_s)), content);

        // Share it, and download it again from its link as somebody else would.
        view.shareFile(u"notes + ideas.txt"_s, true);
        QTRY_VERIFY_WITH_TIMEOUT(view.files().value(0).shared, 10000);
        // This is a copy, because the token is needed again after unsharing, when the listing has
        // changed.
        const auto token = view.files().first().token;
        QVERIFY(token && !token->isEmpty());
        // The link is built and taken apart again with the client's own functions, so the two must
        // agree on its form.
        const QString link = shareLink(m_service->config().shareLinkRoot, *token);
        dialog.answers = {localPath(u"from-link.txt"_s)};
        view.downloadManager()->startSharedDownload(shareTokenFromLink(link));
        // The size is tested first, which keeps at(1) from being reached while there is only one
        // row.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.downloadManager()->downloads().size() == 2 &&
                view.downloadManager()->downloads().at(1).status.is(DownloadPhase::completed),
            10000);
        // The download was started from a token alone, yet the dialog is offered the file's real
        // name.
        QCOMPARE(dialog.suggestions.last(), u"notes + ideas.txt"_s);
        QCOMPARE(view.downloadManager()->downloads().at(1).filename, u"from-link.txt"_s);
        QCOMPARE(readAll(localPath(u"from-link.txt"_s)), content);

        // Unsharing revokes the link: a download from it no longer gets the file.
        view.shareFile(u"notes + ideas.txt"_s, false);
        QTRY_VERIFY_WITH_TIMEOUT(!view.files().value(0).shared, 10000);
        dialog.answers = {localPath(u"revoked.txt"_s)};
        view.downloadManager()->startSharedDownload(*token);
        // Waits only until the third download has left the downloading phase. How it ended is not
        // pinned down; what counts is that the file's bytes did not arrive.
        QTRY_VERIFY_WITH_TIMEOUT(
            view.downloadManager()->downloads().size() == 3 &&
                !view.downloadManager()->downloads().at(2).status.is(DownloadPhase::downloading),
            10000);
        QVERIFY(readAll(localPath(u"revoked.txt"_s)) != content);

        // Rename, then delete, in the nested folder.
        view.renameFile(u"notes + ideas.txt"_s, u"renamed é.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.files().value(0).filename == u"renamed é.txt"_s, 10000);
        view.deleteFile(u"renamed é.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.fileCount() == 0 && !view.isLoading(), 10000);

        // A renewed token keeps working for the next listing.
        const QString before = m_auth->token();
        view.renewToken();
        QTRY_VERIFY_WITH_TIMEOUT(m_auth->token() != before, 10000);
        view.reload();
        QTRY_VERIFY(!view.isNavigating());
        // A single line sent to the log sink during the whole walk fails the test, and the lines
        // themselves become the message.
        QVERIFY2(log.isEmpty(), qPrintable(log.join(u'\n')));

        // Nothing the service logged carries a secret.
        const QByteArray serviceLog = m_server.log();
        QVERIFY(!serviceLog.contains(m_auth->token().toUtf8()));
        QVERIFY(!serviceLog.contains(token->toUtf8()));
        QVERIFY(!serviceLog.contains(content));
    }

    void signOut() {
        m_auth->logout();
        QVERIFY(!m_auth->isAuthenticated());
        // A second manager over the same token file stands for a restart of the application:
        // signing out must have reached the store, not just the memory of the first manager.
        AuthManager restarted(std::make_unique<FileTokenStore>(localPath(u"token"_s)));
        QVERIFY(restarted.waitForReady(std::chrono::seconds(5)));
        QVERIFY(!restarted.isAuthenticated());
    }
};

QTEST_GUILESS_MAIN(ClientEndToEndTest)
#include "tst_client_e2e.moc"
