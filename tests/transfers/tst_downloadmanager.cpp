// SPDX-License-Identifier: Apache-2.0
// DownloadManager and DownloadListModel driving real downloads against a loopback server, with a
// scripted save dialog. A model checked by QAbstractItemModelTester follows the manager through
// every test.
#include "service/APIService.h"
#include "transfers/DownloadManager.h"
#include "transfers/TransferListModel.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DownloadTestKit.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Answers from a script: each question takes the next answer (nothing once they run out), at
// once or, when deferred, whenever the test says.
class ScriptedSaveDialog : public SaveDialog {
public:
    // Suggested names in the order of the questions, recorded for deferred questions too.
    QStringList asked;
    // An empty optional stands for a cancelled dialog, and so does running out of answers.
    QList<std::optional<QString>> answers;
    bool deferred = false;
    // Callbacks of questions still open. A test takes one out and calls it with a path, at a time
    // of its choosing, even after the manager that asked is gone.
    QList<Answer> waiting;

    // The question is recorded before the answer runs, because the answer may start a download
    // within this very call. The server handler in sharedDownloadFallsBackWhenTheLookupFails
    // depends on that order: it looks at the record to choose its reply.
    void chooseSaveLocation(const QString &suggestedName, Answer answer) override {
        asked.append(suggestedName);
        if (deferred) {
            waiting.append(std::move(answer));
            return;
        }
        answer(answers.isEmpty() ? std::nullopt : answers.takeFirst());
    }
};

// One manager on a fresh service and server, with a checked model attached before any data.
struct Fixture {
    // The order of the members matters. Each is built from those above it: the service from the
    // server's address, the manager from service and dialog, the model from the manager.
    // Destruction runs the other way, so the model goes before the manager it watches.
    TestServer server;
    APIService service{configFor(server.apiRoot())};
    ScriptedSaveDialog dialog;
    DownloadManager manager{&service, &dialog};
    DownloadListModel model{&manager};
    // Turns a breach of the model rules, such as a row count that changes without the matching
    // insert or remove signals, into a failure of the running test.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    // Tests expect this to stay empty: rows have to be inserted and removed one change at a time,
    // since a reset would cost a view its selection and scroll position.
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    // Hands on a reference to a task in the manager's list, so use it at once and fetch it anew
    // after the list changes.
    const DownloadTask &at(int row) const { return manager.downloads().at(row); }
    QStringList filenames() const {
        QStringList names;
        for (const DownloadTask &task : manager.downloads())
            names.append(task.filename);
        return names;
    }
    // True as soon as no row is downloading. Failed rows count as settled and so does an empty
    // list, so callers check the phase or the number of rows separately.
    bool allSettled() const {
        for (const DownloadTask &task : manager.downloads()) {
            if (task.status.is(DownloadPhase::downloading))
                return false;
        }
        return true;
    }

    // The model must always show the manager's list, row for row and role for role.
    bool modelMatchesManager() const {
        // Equal counts come first, so that each row number below is valid on both sides.
        if (model.rowCount() != manager.count())
            return false;
        for (int row = 0; row < manager.count(); ++row) {
            const DownloadTask &task = at(row);
            const QModelIndex i = model.index(row);
            using M = DownloadListModel;
            // Progress is compared exactly, without tolerance: the model is expected to hand on
            // the stored number, not to work it out again.
            if (i.data(M::IdRole).toString() != task.id.toString(QUuid::WithoutBraces) ||
                i.data(M::FilenameRole).toString() != task.filename ||
                i.data(M::ProgressRole).toDouble() != task.progress ||
                i.data(M::TransferredBytesRole).toLongLong() != task.downloadedBytes ||
                i.data(M::StatusRole).toString() != M::statusText(task.status.phase) ||
                i.data(M::StatusMessageRole).toString() != task.status.message ||
                i.data(M::DestinationUrlRole).toUrl() != task.destinationURL ||
                i.data(M::IsRunningRole).toBool() != task.status.is(DownloadPhase::downloading))
                return false;
        }
        return true;
    }
};

} // namespace

// Each test scripts the server and the dialog, starts a download and then lets the event loop run
// until the tasks settle. The outcome is checked from several sides: the manager's rows, the bytes
// on disk, the requests the server recorded and the model. Waiting for something to happen uses
// the QTRY macros, which return early; proving that nothing happens needs a fixed qWait.
class DownloadManagerTest : public QObject {
    Q_OBJECT

private slots:
    void downloadRunsToCompletion() {
        Fixture f;
        // 65536 bytes in pieces of 8192, so that progress is reported on the way. The role check
        // at the end needs at least one such step.
        const QByteArray body = pattern(8 * 8192, 1);
        f.server.setRoute("/api/download.php", Reply::slowBody(body, 8192, 40));
        const QString chosen = f.path(u"my copy.pdf"_s);
        f.dialog.answers = {chosen};
        QList<QList<int>> changedRoles;
        // Connected before the start, so no change is missed. The lists are only collected here
        // and judged once the download is over.
        connect(&f.model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    changedRoles.append(roles);
                });

        f.manager.startDownload(u"report.pdf"_s, u"Docs/2024"_s, u"T0K"_s);
        // The scripted dialog answers inside startDownload, so the question and the new row are
        // there before the event loop has run. That is also why progress and byte count can be
        // compared with exact zeros below.
        QCOMPARE(f.dialog.asked, QStringList{u"report.pdf"_s});
        QCOMPARE(f.manager.count(), 1);
        // The drive's name, not the one typed in the dialog; and never left pending.
        QCOMPARE(f.at(0).filename, u"report.pdf"_s);
        QCOMPARE(f.at(0).status, DownloadStatus{DownloadPhase::downloading});
        QCOMPARE(f.at(0).destinationURL, QUrl::fromLocalFile(chosen));
        QCOMPARE(f.at(0).progress, 0.0);
        QCOMPARE(f.at(0).downloadedBytes, 0);
        QVERIFY(f.modelMatchesManager());

        QTRY_VERIFY_WITH_TIMEOUT(f.allSettled(), 10000);
        QCOMPARE(f.at(0).status, DownloadStatus{DownloadPhase::completed});
        QCOMPARE(f.at(0).progress, 1.0);
        QCOMPARE(f.at(0).downloadedBytes, body.size());
        QCOMPARE(contents(chosen), body);
        QVERIFY(f.modelMatchesManager());
        QCOMPARE(f.resets.size(), 0);

        // The whole map is compared, so an extra form field would fail as well as a missing one.
        // The folder travels with its slash, as one value.
        const QMap<QString, QString> form = f.server.requests().constFirst().formFields();
        QCOMPARE(form, (QMap<QString, QString>{{u"token"_s, u"T0K"_s},
                                               {u"dir"_s, u"Docs/2024"_s},
                                               {u"filename"_s, u"report.pdf"_s}}));
        // A progress step names only the roles it changed.
        using M = DownloadListModel;
        // QList compares in order: progress must come before the byte count.
        QVERIFY(changedRoles.contains(QList<int>{M::ProgressRole, M::TransferredBytesRole}));
        // In Qt an empty role list means that everything may have changed, which would make views
        // refresh the whole row, so an empty list counts as a failure.
        for (const QList<int> &roles : changedRoles)
            QVERIFY(!roles.isEmpty() && !roles.contains(M::FilenameRole));
    }

    // Two kinds of download times two ways of declining give four rows. An optional holding an
    // empty path is a different value from an empty optional, yet both have to mean "do not save".
    void declinedDialogAddsNothing_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<std::optional<QString>>("answer");
        for (bool shared : {false, true}) {
            const char *kind = shared ? "shared" : "drive";
            QTest::addRow("%s, cancelled", kind) << shared << std::optional<QString>();
            QTest::addRow("%s, empty path", kind) << shared << std::optional<QString>(QString());
        }
    }

    void declinedDialogAddsNothing() {
        QFETCH(bool, shared);
        QFETCH(std::optional<QString>, answer);
        Fixture f;
        // The server would serve whatever is asked of it, so a download started by mistake
        // succeeds and is seen instead of failing quietly.
        f.server.setDefaultReply(Reply::raw("bytes"));
        f.dialog.answers = {answer};
        QSignalSpy changes(&f.manager, &DownloadManager::tasksChanged);
        if (shared)
            f.manager.startSharedDownload(u"tok"_s);
        else
            f.manager.startDownload(u"a.txt"_s, {}, u"T"_s);
        // A drive download asks at once, but a shared one asks only after its name lookup has come
        // back, hence the wait.
        QTRY_COMPARE(f.dialog.asked.size(), 1);
        // A row or a request wrongly made after the answer would show within this spell.
        QTest::qWait(100);
        QCOMPARE(f.manager.count(), 0);
        QCOMPARE(changes.size(), 0);
        // Only the name lookup, if any, went out.
        QCOMPARE(f.server.requests().size(), shared ? 1 : 0);
    }

    // A task is known by its id, not by its name or folder: equal arguments give two rows, two
    // requests and two files. The dialog hands out its two paths in the order of the calls.
    void sameFileTwiceGivesTwoTasks() {
        Fixture f;
        f.server.setDefaultReply(Reply::raw("same bytes"));
        f.dialog.answers = {f.path(u"one.txt"_s), f.path(u"two.txt"_s)};
        f.manager.startDownload(u"a.txt"_s, {}, u"T"_s);
        f.manager.startDownload(u"a.txt"_s, {}, u"T"_s);
        QCOMPARE(f.manager.count(), 2);
        QVERIFY(f.at(0).id != f.at(1).id);
        QTRY_VERIFY(f.allSettled());
        QCOMPARE(contents(f.path(u"one.txt"_s)), "same bytes");
        QCOMPARE(contents(f.path(u"two.txt"_s)), "same bytes");
        QCOMPARE(f.server.requests().size(), 2);
        QVERIFY(f.modelMatchesManager());
    }

    // Removing a row only takes it off the list. The transfer goes on without it and must still
    // write the complete file, while nothing more is reported about the task.
    void removedTaskStillWritesItsFile() {
        Fixture f;
        const QByteArray body = pattern(16 * 8192, 2);
        f.server.setDefaultReply(Reply::slowBody(body, 8192, 30));
        f.dialog.answers = {f.path(u"kept.bin"_s)};
        f.manager.startDownload(u"kept.bin"_s, {}, u"T"_s);
        // Waits for the first bytes, so that the removal hits a transfer under way and not one
        // still connecting.
        QTRY_VERIFY(f.at(0).downloadedBytes > 0);

        // Created after the first progress reports, so only later ones count. It has to stay empty
        // through the removal itself, which is not a change of a task.
        QSignalSpy changes(&f.manager, &DownloadManager::taskChanged);
        f.manager.removeDownload(f.at(0).id);
        QCOMPARE(f.manager.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(contents(f.path(u"kept.bin"_s)), body, 10000);
        // A late report of the removed row would come within this spell.
        QTest::qWait(50);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(f.manager.count(), 0);
        QVERIFY(f.modelMatchesManager());
    }

    void clearDownloadsKeepsOnlyRunningOnes() {
        Fixture f;
        // The outcome is chosen by file name: one download completes, one fails, and the other two
        // get no reply and so remain running until the test ends.
        f.server.setHandler([](const RecordedRequest &request) {
            const QString name = request.formFields().value(u"filename"_s);
            if (name == u"done.txt")
                return Reply::raw("done");
            if (name == u"fail.txt")
                return Reply::closeBeforeHeaders();
            return Reply::noReply();
        });
        const QStringList names{u"done.txt"_s, u"hang1.txt"_s, u"fail.txt"_s, u"hang2.txt"_s};
        for (const QString &name : names) {
            // The answer is queued before the start, because the dialog takes it during the call.
            f.dialog.answers.append(f.path(name));
            f.manager.startDownload(name, {}, u"T"_s);
        }
        // The two may finish in either order, so both are awaited together. Their row numbers hold
        // because nothing has been removed yet.
        QTRY_VERIFY(f.at(0).status.is(DownloadPhase::completed) &&
                    f.at(2).status.is(DownloadPhase::failed));
        QVERIFY(!f.at(2).status.message.isEmpty());
        f.manager.clearDownloads();
        // Rows 0 and 2 go, and the running rows 1 and 3 close up in their old order. The removed
        // rows are not neighbours, so code that ignores the shift after the first removal would
        // take out the wrong one.
        QCOMPARE(f.filenames(), (QStringList{u"hang1.txt"_s, u"hang2.txt"_s}));
        QVERIFY(f.modelMatchesManager());
        QCOMPARE(f.resets.size(), 0);
    }

    void failureKeepsTheLastProgress() {
        Fixture f;
        // A server of its own behind a pointer, because it has to be destroyed in mid-transfer.
        // The fixture's server lives until the test ends, so a second service and manager are set
        // up around this one.
        auto server = std::make_unique<TestServer>();
        server->setDefaultReply(Reply::slowBody(pattern(32 * 8192), 8192, 30));
        APIService service(configFor(server->apiRoot()));
        DownloadManager manager(&service, &f.dialog);
        f.dialog.answers = {f.path(u"lost.bin"_s)};
        manager.startDownload(u"lost.bin"_s, {}, u"T"_s);
        QTRY_VERIFY(manager.downloads().at(0).downloadedBytes > 0);
        // Cuts the connection after some bytes have arrived but well before the 262144 announced.
        server.reset();

        QTRY_VERIFY(manager.downloads().at(0).status.is(DownloadPhase::failed));
        const DownloadTask &task = manager.downloads().at(0);
        QVERIFY(!task.status.message.isEmpty());
        QVERIFY(task.downloadedBytes > 0 && task.downloadedBytes < 32 * 8192);
        // A failure must not reset or complete the figures: after 24576 bytes, for example,
        // progress stays at 24576 / 262144 = 0.09375.
        QCOMPARE(task.progress, double(task.downloadedBytes) / (32 * 8192));
        // Neither a partial file nor a temporary one may be left in the folder after a failure.
        QVERIFY(entries(f.dir.path()).isEmpty());
    }

    void sharedDownloadOffersTheServiceName() {
        Fixture f;
        const QByteArray body = pattern(40000, 3);
        // The header's name has no dot, so the lookup adds the extension for image/jpeg and the
        // dialog is offered "holiday.jpg".
        f.server.setRoute("/api/shareFile.php",
                          Reply::raw(body, "image/jpeg")
                              .withHeader("Content-Disposition", "attachment; filename=holiday"));
        const QString chosen = f.path(u"renamed by me.jpeg"_s);
        f.dialog.answers = {chosen};
        f.manager.startSharedDownload(u"s+h=a&re"_s);
        // While the lookup runs there is no row; it appears once the dialog has given a path.
        QCOMPARE(f.manager.count(), 0);
        QTRY_COMPARE(f.dialog.asked, QStringList{u"holiday.jpg"_s});
        QCOMPARE(f.manager.count(), 1);
        // A shared download is listed under the last part of the chosen path, whereas a drive
        // download keeps the name it has on the drive.
        QCOMPARE(f.at(0).filename, u"renamed by me.jpeg"_s);
        // A small body may already be whole by now; the row is under the chosen name either way.
        QTRY_VERIFY(f.allSettled());
        QCOMPARE(f.at(0).status, DownloadStatus{DownloadPhase::completed});
        QCOMPARE(contents(chosen), body);
        const QList<RecordedRequest> requests = f.server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).method, "GET");
        // Request 0 is the lookup, request 1 the download. The "&" has to travel encoded: left
        // bare, it would end the value at "s+h=a" and the comparison would fail.
        QCOMPARE(requests.at(1).query.queryItemValue(u"token"_s, QUrl::FullyDecoded),
                 u"s+h=a&re"_s);
    }

    void sharedDownloadFallsBackWhenTheLookupFails() {
        Fixture f;
        // The lookup and the download send the same request; Qt retries a connection that
        // closes early, so every request fails until the dialog has been asked.
        f.server.setHandler([&f](const RecordedRequest &) {
            return f.dialog.asked.isEmpty() ? Reply::closeBeforeHeaders()
                                            : Reply::raw("shared", "text/plain");
        });
        f.dialog.answers = {f.path(u"saved.txt"_s)};
        f.manager.startSharedDownload(u"tok"_s);
        // Without a reply there is neither a name nor a type, so the offer is the bare default
        // with no extension. A failed lookup does not stop the download.
        QTRY_COMPARE(f.dialog.asked, QStringList{u"Shared File"_s});
        QCOMPARE(f.filenames(), QStringList{u"saved.txt"_s});
        QTRY_VERIFY(f.allSettled());
        QCOMPARE(f.at(0).status, DownloadStatus{DownloadPhase::completed});
        QCOMPARE(contents(f.path(u"saved.txt"_s)), "shared");
    }

    void dialogAnsweringLater() {
        Fixture f;
        f.server.setDefaultReply(Reply::raw("later"));
        f.dialog.deferred = true;
        f.manager.startDownload(u"a.txt"_s, {}, u"T"_s);
        // An open question adds no row; the task is created by the answer.
        QCOMPARE(f.manager.count(), 0);
        f.dialog.waiting.takeFirst()(f.path(u"a.txt"_s));
        QCOMPARE(f.manager.count(), 1);
        QTRY_VERIFY(f.allSettled());
        QCOMPARE(contents(f.path(u"a.txt"_s)), "later");

        // A dialog that closes after its window has gone finds nobody to answer.
        auto gone = std::make_unique<DownloadManager>(&f.service, &f.dialog);
        gone->startDownload(u"b.txt"_s, {}, u"T"_s);
        // Destroys the manager while its question is open. The callback lives on in the dialog's
        // list.
        gone.reset();
        // The callback has to notice that its manager is gone and do nothing; reaching into the
        // destroyed object would be undefined behaviour.
        f.dialog.waiting.takeFirst()(f.path(u"b.txt"_s));
        // A download wrongly started by the late answer would reach the server within this spell.
        QTest::qWait(100);
        // The single request is the one for a.txt.
        QCOMPARE(f.server.requests().size(), 1);
    }

    // Uses a manager and a model of its own, since the fixture's manager cannot go before the
    // model that follows it. The tester stays attached, so the rows must vanish with proper model
    // signals and not merely be reported as zero.
    void modelEmptiesWhenTheManagerGoes() {
        Fixture f;
        f.server.setDefaultReply(Reply::raw("x"));
        auto manager = std::make_unique<DownloadManager>(&f.service, &f.dialog);
        DownloadListModel model(manager.get());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.dialog.answers = {f.path(u"a"_s), f.path(u"b"_s)};
        manager->startDownload(u"a"_s, {}, u"T"_s);
        manager->startDownload(u"b"_s, {}, u"T"_s);
        QCOMPARE(model.rowCount(), 2);
        manager.reset();
        QCOMPARE(model.rowCount(), 0);
    }

    // Checks only that these names exist; further roles would pass. Code that finds fields by role
    // name gets no compile error when one is renamed, so the list guards the spelling.
    void roleNamesCoverEveryField() {
        Fixture f;
        const QList<QByteArray> names = f.model.roleNames().values();
        for (const char *name : {"id", "filename", "progress", "downloadedBytes", "status",
                                 "statusMessage", "destinationURL", "isRunning"})
            QVERIFY2(names.contains(name), name);
    }

    void hundredDownloadsAtOnce() {
        Fixture f;
        // Length and content both depend on n: 2000 bytes for file 0, 102287 for file 99. Data
        // that lands in the wrong file or row therefore shows.
        auto bodyFor = [](int n) { return pattern(2000 + n * 1013, n); };
        f.server.setHandler([&](const RecordedRequest &request) {
            // The part after the dash is the number, so "file-42" gives 42 and the server can
            // rebuild the body for that file.
            const int n = request.formFields().value(u"filename"_s).section(u'-', 1).toInt();
            return Reply::raw(bodyFor(n));
        });
        for (int n = 0; n < 100; ++n) {
            const QString name = u"file-%1"_s.arg(n);
            f.dialog.answers.append(f.path(name));
            f.manager.startDownload(name, {}, u"T"_s);
        }
        QCOMPARE(f.manager.count(), 100);
        // A generous limit, as so many transfers may have to queue for connections. The wait ends
        // as soon as the last one settles.
        QTRY_VERIFY_WITH_TIMEOUT(f.allSettled(), 60000);
        QSet<QUuid> ids;
        // Rows keep the order of the starts whatever order the transfers finish in, so row n must
        // hold the body for n.
        for (int n = 0; n < 100; ++n) {
            const DownloadTask &task = f.at(n);
            ids.insert(task.id);
            QCOMPARE(task.status, DownloadStatus{DownloadPhase::completed});
            QCOMPARE(task.downloadedBytes, bodyFor(n).size());
            QCOMPARE(contents(f.path(task.filename)), bodyFor(n));
        }
        QCOMPARE(ids.size(), 100);
        QCOMPARE(f.server.requests().size(), 100);
        QVERIFY(f.modelMatchesManager());
    }
};

QTEST_GUILESS_MAIN(DownloadManagerTest)
#include "tst_downloadmanager.moc"
