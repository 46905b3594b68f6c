// SPDX-License-Identifier: Apache-2.0
// Bulk, queued and cancelled transfers of the client's core against the real service over
// HTTPS: folders up and down, and transfers stopped half-way.
#include "browser/ContentView.h"
#include "service/APIService.h"
#include "session/AuthManager.h"
#include "session/FileTokenStore.h"
#include "transfers/DownloadManager.h"
#include "transfers/DownloadSaveDialog.h"
#include "transfers/UploadManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "DriveFixture.h"

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Answers from a script: the folder to save into, and whether to replace.
class ScriptedDialogs : public SaveDialog {
public:
    std::optional<QString> folder;
    std::optional<QString> file;
    // Refuses by default, so a test that does not set this expects existing files to be kept.
    bool replace = false;
    QStringList askedToReplace;

    void chooseSaveLocation(const QString &, Answer answer) override { answer(file); }
    void chooseFolder(Answer answer) override { answer(folder); }
    void askReplace(const QString &path, Confirmation answer) override {
        askedToReplace.append(path);
        answer(replace);
    }
};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. The run is aborted, since with a broken source file
    // the later comparisons would say nothing about the transfers.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every regular file below `root`, by relative path, with its bytes.
QMap<QString, QByteArray> treeOf(const QString &root) {
    QMap<QString, QByteArray> files;
    // Hidden files are included so that leftovers under a dot name show up. Without the option to
    // follow symbolic links, linked folders are not entered.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative keys let trees below different roots be compared directly with ==.
        files.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return files;
}

// A file of `size` bytes that takes no room on disk.
void writeSparse(const QString &path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Growing an empty file with resize() writes no data; the added range reads back as zeros.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(path));
}

// The size has to be large enough for a transfer over loopback to be still running when a test
// cancels it.
constexpr qint64 kBig = 700'000'000;
// The escape stands for a single backslash, which is what the service refuses in a name.
const QString kRefused = u"back\\slash.txt"_s;

} // namespace

// The slots run in the order they are declared and share one service and one drive.
// droppedFolderArrivesComplete() puts the Tree folder on the drive, and the two download tests
// after it read it back, so they depend on it. The cancellation tests work on sparse files of
// their own and compare the phase, the request log and the folders left on disk.
class ClientTransfersTest : public DriveFixture {
    Q_OBJECT

    QTemporaryDir m_local;
    std::unique_ptr<APIService> m_service;
    std::unique_ptr<AuthManager> m_auth;
    QMap<QString, QByteArray> m_tree; // the dropped tree, by path below its parent

    QString local(const QString &path) const { return m_local.filePath(path); }

    // Counts occurrences in the whole log since the service started, so a test has to take a count
    // beforehand and compare the difference.
    int countInLog(const QByteArray &what) { return int(m_server.log().count(what)); }

    // Serves uploads and downloads alike, because both kinds of task carry a status with is().
    template <typename Task> static int countIn(const QList<Task> &tasks, auto phase) {
        return int(std::count_if(tasks.begin(), tasks.end(),
                                 [phase](const Task &t) { return t.status.is(phase); }));
    }

private slots:
    void initTestCase() {
        QVERIFY2(setUp({}), qPrintable(m_server.lastError()));
        ServiceConfig config;
        config.apiRoot = m_server.apiRoot().toString();
        const auto loaded = ServiceConfig::load(
            {u"quorvel"_s, u"--api-root"_s, m_server.apiRoot().toString(), u"--ca-certificates"_s,
             m_server.certificatePath(), u"--share-link-root"_s,
             m_server.apiRoot().resolved(QUrl(u"/s/"_s)).toString()},
            QProcessEnvironment(), local(u"none.conf"_s));
        QVERIFY2(loaded, loaded ? "" : qPrintable(loaded.error()));
        m_service = std::make_unique<APIService>(*loaded);
        m_auth = std::make_unique<AuthManager>(std::make_unique<FileTokenStore>(local(u"token"_s)));
        QVERIFY(m_auth->waitForReady(std::chrono::seconds(5)));
        // The token comes from the fixture's own sign-in, so the client is authenticated without
        // going through its login form.
        m_auth->login(m_token);

        // Three levels, 50 files of assorted sizes, one name the service refuses, and a link
        // that must not be followed.
        auto *random = QRandomGenerator::global();
        // Files 0 to 19 go into Tree, 20 to 34 into the second level and 35 to 49 into the third,
        // which makes 20, 15 and 15. Number 7, in the top folder, gets the refused name.
        for (int i = 0; i < 50; ++i) {
            const QString folder = i < 20   ? u"Tree"_s
                                   : i < 35 ? u"Tree/Level two"_s
                                            : u"Tree/Level two/Level 3 é"_s;
            const QString name = i == 7 ? kRefused : u"file %1.bin"_s.arg(i);
            // The upper bound is exclusive, so sizes run from 1 to 199999 bytes and no file is
            // empty. The array starts uninitialised and the loop below fills every byte.
            QByteArray bytes(qsizetype(random->bounded(1, 200'000)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random->bounded(256));
            // The key leaves out "up/", so it begins with the name of the dropped folder. The
            // bytes are kept because they are random and could not be produced again for the
            // comparison.
            m_tree.insert(folder + u'/' + name, bytes);
            writeFile(local(u"up/"_s + folder + u'/' + name), bytes);
        }
        QDir().mkpath(local(u"elsewhere"_s));
        writeFile(local(u"elsewhere/secret.txt"_s), "not for upload");
        // One link leads to a folder and one to a file, both outside the dropped tree. Following
        // either would bring secret.txt into the upload.
        QVERIFY(QFile::link(local(u"elsewhere"_s), local(u"up/Tree/linked folder"_s)));
        QVERIFY(QFile::link(local(u"elsewhere/secret.txt"_s), local(u"up/Tree/linked.txt"_s)));
    }

    void cleanupTestCase() { tearDown(); }

    void droppedFolderArrivesComplete() {
        ScriptedDialogs dialogs;
        UploadManager uploads(m_service.get());
        ContentView view(m_service.get(), m_auth.get(), &uploads,
                         new DownloadManager(m_service.get(), &dialogs));
        view.windowShown();
        QTRY_VERIFY(!view.isNavigating());
        QTRY_VERIFY(!view.isLoading());

        int peakUploading = 0;
        // The number of uploads running at once cannot be read off the finished list, so the peak
        // is sampled whenever the tasks change.
        connect(&uploads, &UploadManager::tasksChanged, this, [&] {
            peakUploading =
                std::max(peakUploading, countIn(uploads.uploads(), UploadPhase::uploading));
        });
        // The first listing is in the service's log before the drop's listings are counted.
        QTRY_VERIFY(countInLog("viewAll.php") >= 1);
        const int listingsBefore = countInLog("viewAll.php");
        QVERIFY(view.dropFiles({QUrl::fromLocalFile(local(u"up/Tree"_s))}));
        // Both conditions are needed: activeCount() is also 0 before the first task has been
        // queued. The count of 50 includes the refused file and leaves out the two links.
        QTRY_VERIFY_WITH_TIMEOUT(uploads.count() == 50 && uploads.activeCount() == 0, 30000);

        // One row per file; the refused name is the one failed row.
        QCOMPARE(countIn(uploads.uploads(), UploadPhase::completed), 49);
        QCOMPARE(countIn(uploads.uploads(), UploadPhase::failed), 1);
        for (const UploadTask &task : uploads.uploads()) {
            if (task.status.is(UploadPhase::failed))
                QCOMPARE(task.filename, kRefused);
        }
        // At most four uploads may run at the same time, however many are waiting.
        QVERIFY2(peakUploading <= 4, qPrintable(QString::number(peakUploading)));

        QMap<QString, QByteArray> expected;
        for (auto it = m_tree.cbegin(); it != m_tree.cend(); ++it) {
            // The refused file is left out, and the five characters of "Tree/" are cut off:
            // "Tree/Level two/file 20.bin" becomes "Level two/file 20.bin", the form treeOf()
            // gives.
            if (!it.key().endsWith(kRefused))
                expected.insert(it.key().mid(QStringLiteral("Tree/").size()), it.value());
        }
        // Compares names and contents on the service's disk in one go, so a missing, damaged or
        // additional file fails here, linked.txt among them.
        QCOMPARE(treeOf(aliceDrive(u"Tree"_s)), expected);
        // treeOf() reports files only, so an empty folder left by the link would slip past the
        // comparison above.
        QVERIFY(!QFileInfo::exists(aliceDrive(u"Tree/linked folder"_s)));

        // The folder shown is listed once for the whole drop.
        QTRY_VERIFY(!view.isLoading());
        // A second listing for the same drop would reach the server within this spell.
        QTest::qWait(300);
        // Compared once after the wait rather than polled, because polling would stop at the first
        // listing and miss a second one.
        QCOMPARE(countInLog("viewAll.php") - listingsBefore, 1);
        QVERIFY(view.fileCount() >= 1);
    }

    void folderDownloadMatchesByteForByte() {
        ScriptedDialogs dialogs;
        dialogs.folder = local(u"down"_s);
        // The folder is created beforehand, as one picked in a real dialog would exist already.
        QDir().mkpath(*dialogs.folder);
        UploadManager uploads(m_service.get());
        auto *downloads = new DownloadManager(m_service.get(), &dialogs);
        ContentView view(m_service.get(), m_auth.get(), &uploads, downloads);
        view.windowShown();
        // The top folder has to be listed before Tree can be downloaded by its name.
        QTRY_VERIFY(view.fileCount() >= 1);

        int peak = 0;
        connect(downloads, &DownloadManager::tasksChanged, this, [&] {
            peak = std::max(peak, countIn(downloads->downloads(), DownloadPhase::downloading));
        });
        view.downloadFile(u"Tree"_s);
        // There are 49 downloads and not 50, because the refused file was not stored by the
        // earlier upload.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->count() == 49 && downloads->activeCount() == 0, 30000);
        QCOMPARE(countIn(downloads->downloads(), DownloadPhase::completed), 49);
        QVERIFY2(peak <= 4, qPrintable(QString::number(peak)));
        // The reference is the service's disk, which the upload test has already compared with the
        // original bytes.
        QCOMPARE(treeOf(local(u"down/Tree"_s)), treeOf(aliceDrive(u"Tree"_s)));
    }

    void severalFilesIntoOneFolderAskBeforeReplacing() {
        ScriptedDialogs dialogs;
        dialogs.folder = local(u"several"_s);
        // Only this one of the three requested files is in the way, so it alone should lead to a
        // question.
        writeFile(local(u"several/file 1.bin"_s), "keep me");
        UploadManager uploads(m_service.get());
        auto *downloads = new DownloadManager(m_service.get(), &dialogs);
        ContentView view(m_service.get(), m_auth.get(), &uploads, downloads);
        view.windowShown();
        QTRY_VERIFY(!view.isNavigating());
        view.setCurrentDir(u"Tree"_s);
        QTRY_VERIFY(view.fileCount() >= 3);

        view.downloadFiles({u"file 0.bin"_s, u"file 1.bin"_s, u"file 2.bin"_s});
        // Three files are asked for but two rows are expected: a file whose replacement is
        // declined is not queued at all.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->count() == 2 && downloads->activeCount() == 0, 10000);
        // The exact list shows that the question came once, and not for the two files that had no
        // counterpart.
        QCOMPARE(dialogs.askedToReplace, QStringList{local(u"several/file 1.bin"_s)});
        QCOMPARE(readAll(local(u"several/file 1.bin"_s)), QByteArray("keep me"));
        QCOMPARE(readAll(local(u"several/file 0.bin"_s)), m_tree.value(u"Tree/file 0.bin"_s));
        QCOMPARE(readAll(local(u"several/file 2.bin"_s)), m_tree.value(u"Tree/file 2.bin"_s));
    }

    void cancelledUploadStoresNothing() {
        writeSparse(local(u"big/huge.iso"_s), kBig);
        UploadManager uploads(m_service.get());
        const QUuid id = uploads.enqueueUpload({local(u"big/huge.iso"_s), m_token, {}, {}, false});
        // Wait for the body to be on its way, then stop it.
        QTRY_VERIFY_WITH_TIMEOUT(uploads.count() == 1 && uploads.uploads().at(0).uploadedBytes > 0,
                                 10000);
        uploads.cancelTask(id);
        // The phase changes within cancelTask() itself, so no waiting is needed here.
        QCOMPARE(uploads.uploads().at(0).status.phase, UploadPhase::cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(uploads.activeCount(), 0, 10000);
        // Checked again after the transfer has wound down, because the aborted request ends later
        // and must not turn the phase into failed or completed.
        QCOMPARE(uploads.uploads().at(0).status.phase, UploadPhase::cancelled);
        // The service dropped what it had staged and stored nothing.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_server.statePath() + u"/incoming"_s)
                                     .entryList(QDir::Files | QDir::NoDotAndDotDot)
                                     .isEmpty(),
                                 10000);
        // A file stored late, after the cancel, would appear within this spell.
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(aliceDrive(u"huge.iso"_s)));
    }

    void cancelledDownloadLeavesNoFile_data() {
        QTest::addColumn<bool>("destinationExists");
        // The rows differ in what must remain: nothing at all for a new file, the old content for
        // an existing one.
        QTest::addRow("new file") << false;
        QTest::addRow("over an existing file") << true;
    }

    void cancelledDownloadLeavesNoFile() {
        QFETCH(bool, destinationExists);
        // The source is put straight into alice's drive on disk, which avoids uploading 700 MB. It
        // stays there for the next row and the next test, so it is created only once.
        if (!QFileInfo::exists(aliceDrive(u"huge.bin"_s)))
            writeSparse(aliceDrive(u"huge.bin"_s), kBig);
        // Separate folders keep the file of one row from appearing in the listing of the other.
        const QString folder = local(destinationExists ? u"over"_s : u"fresh"_s);
        QDir().mkpath(folder);
        const QString destination = folder + u"/huge.bin"_s;
        if (destinationExists)
            writeFile(destination, "the old one");

        ScriptedDialogs dialogs;
        DownloadManager downloads(m_service.get(), &dialogs);
        const QUuid id =
            downloads.enqueueDownload({u"huge.bin"_s, destination, m_token, {}, u"huge.bin"_s, {}});
        // Waiting for the first bytes makes sure that the cancel hits a transfer under way and not
        // one still waiting. at(0) needs the row to exist as soon as enqueueDownload() returns.
        QTRY_VERIFY_WITH_TIMEOUT(downloads.downloads().at(0).downloadedBytes > 0, 10000);
        downloads.cancelTask(id);
        QCOMPARE(downloads.downloads().at(0).status.phase, DownloadPhase::cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(downloads.activeCount(), 0, 10000);
        // The end of the aborted request must not overwrite the cancelled phase.
        QCOMPARE(downloads.downloads().at(0).status.phase, DownloadPhase::cancelled);

        // Lists the whole folder with hidden files, so a partial file under another name is
        // noticed as well as one at the destination.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (destinationExists) {
            QCOMPARE(left, QStringList{u"huge.bin"_s});
            // The old content must be untouched, so the new bytes may not be written over the
            // destination while the transfer is still running.
            QCOMPARE(readAll(destination), QByteArray("the old one"));
        } else {
            QCOMPARE(left, QStringList());
        }
    }

    void cancelledWaitingTaskNeverStarts() {
        if (!QFileInfo::exists(aliceDrive(u"huge.bin"_s)))
            writeSparse(aliceDrive(u"huge.bin"_s), kBig);
        ScriptedDialogs dialogs;
        DownloadManager downloads(m_service.get(), &dialogs);
        // With a single slot the first download occupies it and the second has to wait.
        downloads.setMaxConcurrent(1);
        const int before = countInLog("download.php");
        const QUuid first = downloads.enqueueDownload(
            {u"huge.bin"_s, local(u"wait/1.bin"_s), m_token, {}, u"huge.bin"_s, {}});
        QDir().mkpath(local(u"wait"_s));
        const QUuid second = downloads.enqueueDownload(
            {u"huge.bin"_s, local(u"wait/2.bin"_s), m_token, {}, u"huge.bin"_s, {}});
        // No event loop runs between queueing and this check, so the second task must be pending
        // as soon as it is queued.
        QCOMPARE(downloads.downloads().at(1).status.phase, DownloadPhase::pending);
        // The waiting task is cancelled before the running one. In the other order, the freed slot
        // could start it before its own cancel arrived.
        downloads.cancelTask(second);
        QCOMPARE(downloads.downloads().at(1).status.phase, DownloadPhase::cancelled);
        downloads.cancelTask(first);
        QTRY_COMPARE_WITH_TIMEOUT(downloads.activeCount(), 0, 10000);
        // The cancelled waiting task, if wrongly started, would reach the server within this spell.
        QTest::qWait(300);
        // The one request in the log belongs to the first download; a second would mean that the
        // cancelled task was started after all.
        QCOMPARE(countInLog("download.php") - before, 1);
        // Neither the cancelled transfer nor the one that was still waiting may leave a file,
        // hidden ones included.
        QCOMPARE(QDir(local(u"wait"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(ClientTransfersTest)
#include "tst_client_transfers.moc"
