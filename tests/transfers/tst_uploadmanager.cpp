// SPDX-License-Identifier: Apache-2.0
// UploadManager and UploadListModel driving real uploads against a loopback server. A model
// checked by QAbstractItemModelTester follows the manager through every test.
#include "service/APIService.h"
#include "transfers/TransferListModel.h"
#include "transfers/UploadManager.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "UploadTestKit.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// One manager on a fresh service and server, with a checked model attached before any data.
struct Fixture {
    // The order of these members matters. Each of the service, manager, model and tester is built
    // from the one before it, starting with the server, and destruction runs the other way, so
    // none of them outlives what it points to.
    TestServer server;
    APIService service{configFor(server)};
    UploadManager manager{&service};
    UploadListModel model{&manager};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QTemporaryDir files;

    // This returns a value, so it cannot use QVERIFY, and a failed write ends the whole run
    // instead. The file is flushed and closed when f goes out of scope, so the returned path can
    // be uploaded at once.
    QString file(const QString &name, const QByteArray &content = "content") {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // The model must always show the manager's list, row for row.
    bool modelMatchesManager() const {
        // The counts are compared first, so each row in the loop below exists on both sides.
        if (model.rowCount() != manager.count())
            return false;
        for (int row = 0; row < manager.count(); ++row) {
            const UploadTask &task = manager.uploads().at(row);
            const QModelIndex at = model.index(row);
            // The id is shown as text without braces, so the task's id is turned into the same
            // form. Progress is compared exactly, because the model has to pass the number on
            // without rounding it.
            if (at.data(UploadListModel::IdRole).toString() !=
                    task.id.toString(QUuid::WithoutBraces) ||
                at.data(UploadListModel::FilenameRole).toString() != task.filename ||
                at.data(UploadListModel::ProgressRole).toDouble() != task.progress ||
                at.data(UploadListModel::StatusRole).toString() !=
                    UploadListModel::statusText(task.status.phase) ||
                at.data(UploadListModel::StatusMessageRole).toString() != task.status.message)
                return false;
        }
        return true;
    }

    // Gives the first task of that name, or null while its row has not been added yet, so waiting
    // callers test the pointer before using it. Look the task up again after the event loop has
    // run, since rows added or removed meanwhile can move or end it.
    const UploadTask *task(const QString &filename) const {
        for (const UploadTask &t : manager.uploads()) {
            if (t.filename == filename)
                return &t;
        }
        return nullptr;
    }
};

using Snapshot = QPair<QString, double>; // (status, progress)

} // namespace

// Lets a Reply travel through a QVariant, which the data columns and QFETCH need. The macro has to
// stand outside any namespace and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

class UploadManagerTest : public QObject {
    Q_OBJECT

private slots:
    void appendIsPostedAndEveryStepIsApplied() {
        Fixture f;
        f.server.setDefaultReply(okEnvelope());
        QList<Snapshot> steps;
        // Copies the state at the moment of each signal. Read after the upload, the task would
        // show only its last state, and the steps on the way would be lost.
        const auto record = [&](int row) {
            const UploadTask &t = f.manager.uploads().at(row);
            steps.append({UploadListModel::statusText(t.status.phase), t.progress});
        };
        connect(&f.manager, &UploadManager::taskAdded, this, record);
        connect(&f.manager, &UploadManager::taskChanged, this, record);
        int completions = 0;

        f.manager.startUpload(f.file(u"report.pdf"_s), u"T"_s, u"Docs"_s, [&] { ++completions; });
        // Starting an upload only posts its row. Nothing is listed until the event loop runs,
        // which first happens in the wait below.
        QCOMPARE(f.manager.count(), 0);
        QCOMPARE(f.model.rowCount(), 0);

        QTRY_COMPARE(completions, 1);
        QCOMPARE(f.manager.count(), 1);
        const UploadTask &task = f.manager.uploads().constFirst();
        QCOMPARE(task.filename, u"report.pdf"_s);
        QVERIFY(task.status.is(UploadPhase::completed));
        QCOMPARE(task.progress, 1.0);
        // The task is added as pending at 0.0, the start report makes it uploading at 0.1, the
        // final report takes it to 1.0, and the reply then changes the phase alone. A missing,
        // repeated or reordered step breaks the comparison.
        QCOMPARE(steps, (QList<Snapshot>{{u"pending"_s, 0.0},
                                         {u"uploading"_s, 0.1},
                                         {u"uploading"_s, 1.0},
                                         {u"completed"_s, 1.0}}));
        QVERIFY(f.modelMatchesManager());
        QCOMPARE(f.model.index(0).data(UploadListModel::IsRunningRole).toBool(), false);
        QCOMPARE(f.server.requests().size(), 1);
    }

    void outcomes_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("completionRuns");

        QTest::addRow("success") << okEnvelope() << false << u"completed"_s << 1.0 << true;
        // The phase follows from whether a reply could be decoded and not from the status inside
        // it, so an envelope that says false still completes and runs the completion.
        QTest::addRow("status false still completes")
            << Reply::envelope(J("{'status':false,'errMsg':'no space'}"), kOffset) << false
            << u"completed"_s << 1.0 << true;
        // The two failures differ in how far they got. With the HTML error page the final report
        // had already set 1.0, while a connection closed before the headers leaves the 0.1 of the
        // start report. Failing does not reset the progress.
        QTest::addRow("undecodable reply fails after the last report")
            << Reply::htmlError(500) << false << u"failed"_s << 1.0 << false;
        QTest::addRow("transport failure keeps the start report")
            << Reply::closeBeforeHeaders() << false << u"failed"_s << 0.1 << false;
        // The server would answer well here, but the file cannot be opened, so the task never
        // becomes uploading and its progress stays at 0.0.
        QTest::addRow("unreadable file fails straight from pending")
            << okEnvelope() << true << u"failed"_s << 0.0 << false;
    }

    void outcomes() {
        QFETCH(Reply, reply);
        QFETCH(bool, missingFile);
        QFETCH(QString, status);
        QFETCH(double, progress);
        QFETCH(bool, completionRuns);

        Fixture f;
        f.server.setDefaultReply(reply);
        // Gathered from the signals, because the final state cannot tell whether the task passed
        // through uploading or failed straight from pending.
        bool everUploading = false;
        connect(&f.manager, &UploadManager::taskChanged, this, [&](int row) {
            everUploading |= f.manager.uploads().at(row).status.is(UploadPhase::uploading);
        });
        int completions = 0;
        const QString path = missingFile ? f.files.filePath(u"gone.txt"_s) : f.file(u"a.txt"_s);
        f.manager.startUpload(path, u"T"_s, QString(), [&] { ++completions; });

        // The count is tested first so that row 0 exists before it is asked whether it runs.
        // Without that test the wait could end before the posted row appears.
        QTRY_VERIFY(f.manager.count() == 1 &&
                    !f.model.index(0).data(UploadListModel::IsRunningRole).toBool());
        const UploadTask task = f.manager.uploads().constFirst();
        QCOMPARE(UploadListModel::statusText(task.status.phase), status);
        QCOMPARE(task.progress, progress);
        QCOMPARE(everUploading, !missingFile);
        if (task.status.is(UploadPhase::failed)) {
            QVERIFY(!task.status.message.isEmpty());
            QCOMPARE(f.model.index(0).data(UploadListModel::StatusMessageRole).toString(),
                     task.status.message);
        }
        // A late or second completion would run within this spell.
        QTest::qWait(50);
        QCOMPARE(completions, completionRuns ? 1 : 0);
        QVERIFY(f.modelMatchesManager());
    }

    // Catching a task while pending means acting right after its append, before the posted
    // progress report for it runs.
    void clearUploadsKeepsOnlyUploadingTasks() {
        Fixture f;
        f.server.setRoute("/api/upload.php", okEnvelope());
        int completions = 0;
        f.manager.startUpload(f.file(u"completed.txt"_s), u"T"_s, QString(),
                              [&] { ++completions; });
        // The completed and the failed task must each reach their end before the route is changed
        // below, or they could meet the reply that never comes.
        QTRY_COMPARE(completions, 1);
        f.manager.startUpload(f.files.filePath(u"failed.txt"_s), u"T"_s, QString());
        QTRY_VERIFY(f.task(u"failed.txt"_s) &&
                    f.task(u"failed.txt"_s)->status.is(UploadPhase::failed));

        // Uploading: a reply that never comes keeps the task uploading.
        f.server.setRoute("/api/upload.php", Reply::noReply());
        f.manager.startUpload(f.file(u"uploading.txt"_s), u"T"_s, QString());
        QTRY_VERIFY(f.task(u"uploading.txt"_s) &&
                    f.task(u"uploading.txt"_s)->status.is(UploadPhase::uploading));

        QList<QString> left;
        // The slot runs directly inside the signal, which is the one moment the new task is sure
        // to be pending. It acts on that name only, so other added rows do not trigger a clear.
        connect(&f.manager, &UploadManager::taskAdded, this, [&](int row) {
            if (f.manager.uploads().at(row).filename != u"pending.txt")
                return;
            QVERIFY(f.manager.uploads().at(row).status.is(UploadPhase::pending));
            // This removes the completed, failed and pending tasks, the one being announced among
            // them. The row number is of no use afterwards, so the loop reads the list afresh.
            f.manager.clearUploads();
            for (const UploadTask &t : f.manager.uploads())
                left.append(t.filename);
        });
        f.manager.startUpload(f.file(u"pending.txt"_s), u"T"_s, QString());
        QTRY_COMPARE(left, QList<QString>{u"uploading.txt"_s});
        QVERIFY(f.modelMatchesManager());

        // The cleared pending task's later reports find nothing and bring nothing back.
        QTest::qWait(100);
        QCOMPARE(f.manager.count(), 1);
        QCOMPARE(f.manager.uploads().constFirst().filename, u"uploading.txt"_s);
        QVERIFY(f.modelMatchesManager());
    }

    void removedTaskStaysGone_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("completions");
        // The delay of 200 ms leaves time to remove the row while its reply is still due. Removing
        // a row does not cancel the upload, so a success still runs the completion once.
        QTest::addRow("success still runs completion") << okEnvelope().withDelay(200) << 1;
        QTest::addRow("failure runs nothing") << Reply::closeBeforeHeaders().withDelay(200) << 0;
    }

    void removedTaskStaysGone() {
        QFETCH(Reply, reply);
        QFETCH(int, completions);
        Fixture f;
        f.server.setDefaultReply(reply);
        int ran = 0;
        f.manager.startUpload(f.file(u"keep.txt"_s), u"T"_s, QString());
        // The task to be removed sits between two others. Its removal moves "also.txt" from row 2
        // to row 1, so a late report applied by an old row number would reach the wrong task.
        f.manager.startUpload(f.file(u"remove.txt"_s), u"T"_s, QString(), [&] { ++ran; });
        f.manager.startUpload(f.file(u"also.txt"_s), u"T"_s, QString());
        QTRY_VERIFY(f.task(u"remove.txt"_s) &&
                    f.task(u"remove.txt"_s)->status.is(UploadPhase::uploading));
        f.manager.removeUpload(f.task(u"remove.txt"_s)->id);
        QCOMPARE(f.manager.uploads().at(0).filename, u"keep.txt"_s);
        QCOMPARE(f.manager.uploads().at(1).filename, u"also.txt"_s);

        QTRY_VERIFY(!f.model.index(0).data(UploadListModel::IsRunningRole).toBool() &&
                    !f.model.index(1).data(UploadListModel::IsRunningRole).toBool());
        // A late completion of the removed task would run within this spell.
        QTest::qWait(100);
        QCOMPARE(ran, completions);
        QCOMPARE(f.manager.count(), 2);
        QVERIFY(!f.task(u"remove.txt"_s));
        QVERIFY(f.modelMatchesManager());
    }

    void modelUpdatesRowsInPlace() {
        Fixture f;
        f.server.setDefaultReply(okEnvelope());
        // The spies are attached before the first upload, so their counts cover every change to
        // the model in this test.
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

        int completions = 0;
        for (const QString &name : {u"one"_s, u"two"_s, u"three"_s})
            f.manager.startUpload(f.file(name), u"T"_s, QString(), [&] { ++completions; });
        QTRY_COMPARE(completions, 3);
        QCOMPARE(inserted.size(), 3);
        // Rows follow the order in which the uploads were started, whichever reply comes first.
        QCOMPARE(f.model.index(1).data(UploadListModel::FilenameRole).toString(), u"two"_s);
        QCOMPARE(f.model.index(1).data(Qt::DisplayRole).toString(), u"two"_s);
        // Each upload: start report, final report, completion.
        QCOMPARE(changed.size(), 9);
        // The third argument of dataChanged lists the changed roles, and an empty list would mean
        // all of them. Name and id stay fixed once a row is added, so no update may report them.
        for (const QList<QVariant> &signal : changed) {
            const auto roles = signal.at(2).value<QList<int>>();
            QVERIFY(!roles.isEmpty());
            QVERIFY(!roles.contains(UploadListModel::FilenameRole));
            QVERIFY(!roles.contains(UploadListModel::IdRole));
        }

        // Removing through the model has to reach the manager as well, whose list then drops from
        // three tasks to two.
        f.model.removeAt(1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(f.manager.count(), 2);
        QCOMPARE(f.model.index(1).data(UploadListModel::FilenameRole).toString(), u"three"_s);
        // Both remaining tasks are completed, so both go. With the row removed before, that makes
        // three removal signals in all: rows leave one by one, and the model is not reset.
        f.manager.clearUploads();
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(removed.size(), 3);
        QCOMPARE(resets.size(), 0);

        const QHash<int, QByteArray> names = f.model.roleNames();
        for (const QByteArray name :
             {"id", "filename", "progress", "status", "statusMessage", "isRunning"})
            QVERIFY2(names.values().contains(name), name.constData());
    }

    void manyUploadsAtOnceAllArriveWhole() {
        constexpr int kUploads = 100;
        Fixture f;
        f.server.setDefaultReply(okEnvelope());
        QHash<QString, QByteArray> contents;
        int completions = 0;
        for (int i = 0; i < kUploads; ++i) {
            const QString name = u"file-%1.bin"_s.arg(i);
            // Each file differs in text and length, so swapped or cut contents show up. File 1
            // holds 1037 ones, and file 11 holds "11" 1407 times, which is 2814 ones.
            const QByteArray content = QByteArray::number(i).repeated(1000 + 37 * i);
            contents.insert(name, content);
            f.manager.startUpload(f.file(name, content), u"T"_s, u"batch"_s,
                                  [&] { ++completions; });
        }
        // A hundred uploads may take longer than the default wait of five seconds, so this one
        // allows a minute.
        QTRY_COMPARE_WITH_TIMEOUT(completions, kUploads, 60000);
        QCOMPARE(f.manager.count(), kUploads);
        for (const UploadTask &task : f.manager.uploads())
            QVERIFY(task.status.is(UploadPhase::completed));
        QVERIFY(f.modelMatchesManager());

        // Requests may arrive in any order, so each is matched to its file by the name in its body
        // and not by its position.
        const QList<RecordedRequest> requests = f.server.requests();
        QCOMPARE(requests.size(), kUploads);
        QSet<QString> seen;
        for (const RecordedRequest &request : requests) {
            const QByteArray marker = "filename=\"";
            // Start lands just after the opening quote, and the name runs up to the next quote:
            // filename="file-7.bin" gives file-7.bin.
            const qsizetype start = request.body.indexOf(marker) + marker.size();
            const QString name = QString::fromUtf8(
                request.body.mid(start, request.body.indexOf('"', start) - start));
            QVERIFY2(contents.contains(name), qPrintable(name));
            seen.insert(name);
            const QByteArray boundary =
                request.header("Content-Type")
                    .sliced(QByteArray("multipart/form-data; boundary=").size());
            // The blank line before the content and the closing delimiter after it pin both ends,
            // so missing or extra bytes on either side fail the check.
            const QByteArray expectedEnd =
                "\r\n\r\n" + contents.value(name) + "\r\n--" + boundary + "--\r\n";
            QVERIFY2(request.body.endsWith(expectedEnd), qPrintable(name));
        }
        // With as many requests as uploads, a full set of distinct names means that no file was
        // sent twice in place of another.
        QCOMPARE(seen.size(), kUploads);
        // Connections are kept for reuse, but never more than one per upload.
        QVERIFY(f.server.connectionCount() <= kUploads);
    }

    // Rows for entries that were never sent: the skipped and the refused ones.
    void rowsNeverSentAreFinalAndCleared() {
        Fixture f;
        f.manager.appendSkipped(u"kept.txt"_s);
        f.manager.appendRefused(u"Docs"_s, u"A folder is in the way."_s);
        // Posted, as a started upload's row is.
        QCOMPARE(f.manager.count(), 0);
        QTRY_COMPARE(f.manager.count(), 2);
        // A skipped row carries no message, while a refused one is a failed row that keeps the
        // reason it was given.
        QCOMPARE(f.manager.uploads().at(0).status, (UploadStatus{UploadPhase::skipped, {}}));
        QCOMPARE(f.manager.uploads().at(1).status,
                 UploadStatus::failed(u"A folder is in the way."_s));
        QCOMPARE(f.model.index(0).data(UploadListModel::StatusRole).toString(), u"skipped"_s);
        QCOMPARE(f.model.index(0).data(UploadListModel::IsRunningRole).toBool(), false);
        QVERIFY(f.modelMatchesManager());
        // Rows never sent stay unsent: a request for one would arrive within this spell.
        QTest::qWait(100);
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(f.manager.namesSendingInto(QString()).isEmpty());

        f.manager.clearUploads();
        QCOMPARE(f.manager.count(), 0);
        QVERIFY(f.modelMatchesManager());
    }

    void aDriveNameOtherThanTheFilesOwnIsSentAndShown() {
        Fixture f;
        f.server.setRoute("/api/upload.php", okEnvelope());
        int completions = 0;
        // The file on disk is a.txt, while the fourth value is the name used on the drive. The
        // completion is wrapped in a batch and runs once its single upload has ended.
        f.manager.enqueueUpload(
            {f.file(u"a.txt"_s, "kept both"), u"T"_s, u"X"_s, u"a (1).txt"_s, false},
            TransferBatch::make([&] { ++completions; }));
        QTRY_COMPARE(completions, 1);
        QCOMPARE(f.manager.uploads().constFirst().filename, u"a (1).txt"_s);
        const QByteArray body = f.server.requests().constFirst().body;
        // The CRLF after the closing quote shows that the name ends there and that no other
        // parameter follows it.
        QVERIFY(body.contains("filename=\"a (1).txt\"\r\n"));
        QVERIFY(body.contains("\r\n\r\nkept both\r\n"));
    }

    // The names of uploads on their way count as taken until each upload ends, well or not.
    void namesOnTheirWayLastUntilTheUploadEnds_data() {
        QTest::addColumn<bool>("fileExists");
        QTest::addRow("the upload completes") << true;
        QTest::addRow("the upload fails") << false;
    }
    void namesOnTheirWayLastUntilTheUploadEnds() {
        QFETCH(bool, fileExists);
        Fixture f;
        // The delay keeps the upload going while its row is removed and its name is checked. The
        // missing file ends without waiting for any reply.
        f.server.setRoute("/api/upload.php", okEnvelope().withDelay(200));
        QSignalSpy finished(&f.manager, &UploadManager::uploadFinished);
        const QString path = fileExists ? f.file(u"a.txt"_s) : f.files.filePath(u"gone.txt"_s);
        f.manager.enqueueUpload({path, u"T"_s, u"X"_s, u"a (1).txt"_s, false});
        // The name counts as taken as soon as the upload is enqueued, before its row appears, and
        // only in its own folder: X reports it, the root does not.
        QCOMPARE(f.manager.namesSendingInto(u"X"_s), QStringList{u"a (1).txt"_s});
        QVERIFY(f.manager.namesSendingInto(QString()).isEmpty());
        if (fileExists) {
            // Removing the row hides it; the upload still goes on and its name stays taken.
            QTRY_COMPARE(f.manager.count(), 1);
            f.manager.removeUpload(f.manager.uploads().constFirst().id);
            QCOMPARE(f.manager.namesSendingInto(u"X"_s), QStringList{u"a (1).txt"_s});
        }

        QTRY_COMPARE(finished.size(), 1);
        // The signal carries the folder whose upload ended, and the name there is free again by
        // then, after a failure just as after a success.
        QCOMPARE(finished.constFirst().constFirst().toString(), u"X"_s);
        QVERIFY(f.manager.namesSendingInto(u"X"_s).isEmpty());
    }
};

// The item model and its tester need no windows, so a core application with an event loop is
// enough to run these tests.
QTEST_GUILESS_MAIN(UploadManagerTest)
#include "tst_uploadmanager.moc"
