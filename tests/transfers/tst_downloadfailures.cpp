// SPDX-License-Identifier: Apache-2.0
// How raw downloads into files fail: whatever goes wrong, no partial file is left and a file
// already at the destination stays as it was.
#include "service/APIService.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

#include "DownloadTestKit.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs downloads against a loopback server that misbehaves on cue, then checks the reported error,
// the progress and what is left in the target folder. The data functions pick the case, and each
// test sets the server's reply before it starts the download. Slow bodies leave time to drop the
// server, cancel, or delete the context object while data is still flowing. The write error test
// changes the limits of the whole process or mounts a file system, so it has to undo that on every
// way out.
enum class Failure { CutOff, CloseBeforeHeaders, ServerGone, Cancelled };
// Both cases stop writes at 1 MB: the first because the file system has no room left, the second
// because the process may not grow a file further.
enum class WriteLimit { FullDisk, FileSizeLimit };

} // namespace

// Needed at global scope, outside the unnamed namespace, because the macro specializes a Qt
// template.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(WriteLimit)

class DownloadFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void failuresLeaveNoPartialFile_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("preexisting");
        for (bool preexisting : {false, true}) {
            const char *over = preexisting ? "over an old file" : "new file";
            QTest::addRow("connection cut mid-body, %s", over) << Failure::CutOff << preexisting;
            QTest::addRow("closed before headers, %s", over)
                << Failure::CloseBeforeHeaders << preexisting;
            QTest::addRow("server gone mid-body, %s", over) << Failure::ServerGone << preexisting;
            QTest::addRow("cancelled mid-body, %s", over) << Failure::Cancelled << preexisting;
        }
    }

    void failuresLeaveNoPartialFile() {
        QFETCH(Failure, failure);
        QFETCH(bool, preexisting);
        auto server = std::make_unique<TestServer>();
        // 1048576 bytes, which is 64 chunks of 16 KB.
        const QByteArray body = pattern(64 * 16384);
        switch (failure) {
        case Failure::CutOff:
            // Sends 300000 bytes while announcing 1048576, so the client can tell that the body is
            // short.
            server->setDefaultReply(Reply::cutOff(body.first(300000), body.size()));
            break;
        case Failure::CloseBeforeHeaders:
            server->setDefaultReply(Reply::closeBeforeHeaders());
            break;
        case Failure::ServerGone:
        case Failure::Cancelled:
            // One 16 KB chunk every 20 ms takes about 1.3 s in all, so the timers below, at 200
            // ms, strike after roughly ten of the 64 chunks.
            server->setDefaultReply(Reply::slowBody(body, 16384, 20));
            break;
        }
        APIService service(configFor(server->apiRoot()));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"file.bin"_s);
        if (preexisting) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("precious");
        }

        Outcome outcome;
        // The handle is kept for the cancel timer, which fires from the event loop while
        // outcome.wait() is running.
        CallHandle handle =
            service.downloadFile({}, path, this, outcome.progress(), outcome.completion());
        if (failure == Failure::ServerGone)
            QTimer::singleShot(200, this, [&server] { server.reset(); });
        if (failure == Failure::Cancelled)
            QTimer::singleShot(200, this, [&handle] { handle.cancel(); });
        QVERIFY(outcome.wait());

        QVERIFY(!*outcome.result);
        const ServiceError &error = outcome.result->error();
        QCOMPARE(error.kind, ServiceError::Kind::Transport);
        // A cancelled call has the same Transport kind as a lost connection; only this flag tells
        // them apart.
        QCOMPARE(error.isCancellation(), failure == Failure::Cancelled);
        QVERIFY(!error.description.isEmpty());
        // The other two failures are left out because they may come before any progress is
        // reported.
        if (failure == Failure::ServerGone || failure == Failure::Cancelled)
            QVERIFY2(!outcome.reports.isEmpty(), "the failure should come mid-body");
        for (const Report &report : outcome.reports)
            QVERIFY(report.fraction < 1.0);
        // The listing includes hidden files, so a temporary file left beside the target fails this
        // too.
        QCOMPARE(entries(dir.path()), preexisting ? QStringList{u"file.bin"_s} : QStringList{});
        if (preexisting)
            QCOMPARE(contents(path), "precious");
    }

    void writeErrorsFailTheDownload_data() {
        QTest::addColumn<WriteLimit>("limit");
        QTest::addRow("full disk") << WriteLimit::FullDisk;
        QTest::addRow("file size limit") << WriteLimit::FileSizeLimit;
    }

    void writeErrorsFailTheDownload() {
        QFETCH(WriteLimit, limit);
        QTemporaryDir base;
        const QString folder = base.filePath(u"target"_s);
        QVERIFY(QDir(base.path()).mkdir(u"target"_s));

        // Starts as a no-op so the guard can run on any early return, even before there is
        // something to undo. The guard holds undo by reference and therefore runs whatever was
        // assigned last. It is declared after base, so it runs before the temporary folder is
        // removed.
        std::function<void()> undo = [] {};
        auto restore = qScopeGuard([&undo] { undo(); });
        if (limit == WriteLimit::FullDisk) {
            // A 1 MB file system of its own; mounting needs privileges that CI may not grant.
            QProcess mount;
            mount.start(u"mount"_s,
                        {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=1m"_s, u"quorvel-test"_s, folder});
            if (!mount.waitForFinished() || mount.exitCode() != 0)
                QSKIP("Cannot mount a small tmpfs here");
            undo = [folder] { QProcess::execute(u"umount"_s, {folder}); };
        } else {
            rlimit previous{};
            QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
            // Without this the kernel ends the process rather than failing the write.
            std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit drops, to 1048576 bytes. Keeping the hard limit lets undo raise
            // the soft one again without privileges.
            const rlimit limited{rlim_t(1) << 20, previous.rlim_max};
            QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
            undo = [previous] {
                setrlimit(RLIMIT_FSIZE, &previous);
                std::signal(SIGXFSZ, SIG_DFL);
            };
        }

        TestServer server;
        // About 1.3 s to send in full; the write error comes after the first megabyte.
        server.setDefaultReply(Reply::slowBody(pattern(8 << 20), 256 << 10, 40));
        APIService service(configFor(server.apiRoot()));
        Outcome outcome;
        service.downloadFile({}, QDir(folder).filePath(u"big.bin"_s), this, outcome.progress(),
                             outcome.completion());
        QVERIFY(outcome.wait());
        undo();
        // Keeps the guard from unmounting or restoring a second time.
        undo = [] {};

        QVERIFY(!*outcome.result);
        const ServiceError &error = outcome.result->error();
        QCOMPARE(error.kind, ServiceError::Kind::FileWrite);
        QVERIFY2(error.description.contains(u"big.bin"_s), qPrintable(error.description));
        // The limit is reached after four of the 32 chunks, at around 160 ms, while the whole body
        // needs about 1.3 s. A result within a second therefore can't have waited for the end of
        // the body.
        QVERIFY(outcome.resultAtMs < 1000);
        for (const Report &report : outcome.reports)
            QVERIFY(report.fraction < 1.0);
        // The reply is abandoned at once rather than read to its end.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnectionCount(), 0, 500);
        QVERIFY(entries(folder).isEmpty());
    }

    void contextGone_data() {
        QTest::addColumn<bool>("toFile");
        QTest::addRow("download into memory is abandoned") << false;
        QTest::addRow("download into a file still completes") << true;
    }

    void contextGone() {
        QFETCH(bool, toFile);
        TestServer server;
        const QByteArray body = pattern(24 * 16384, 9);
        // 24 chunks at 20 ms each, so about 480 ms for the whole body.
        server.setDefaultReply(Reply::slowBody(body, 16384, 20));
        APIService service(configFor(server.apiRoot()));
        QTemporaryDir dir;
        const QString path = toFile ? dir.filePath(u"kept.bin"_s) : QString();

        bool gone = false;
        bool heardAfterwards = false;
        int reports = 0;
        // A separate object rather than the test itself, so that it can be deleted during the
        // transfer.
        auto *context = new QObject;
        service.downloadFile(
            {}, path, context,
            [&](double, qint64) {
                ++reports;
                heardAfterwards = heardAfterwards || gone;
            },
            [&](Expected<DownloadResult, ServiceError>) {
                heardAfterwards = heardAfterwards || gone;
            });
        // The context goes while the body is on its way.
        QTRY_VERIFY(reports > 0);
        // Shows that the transfer is still running, without which the wait for zero connections
        // below would prove nothing.
        QVERIFY(server.openConnectionCount() > 0);
        delete context;
        // Set after the delete, so heardAfterwards counts only calls made once the context is
        // fully gone.
        gone = true;

        // The file is polled until it holds the full body, reading as the marker text while it
        // doesn't exist. In memory, the connection must close within 300 ms, sooner than the rest
        // of the body would normally take.
        if (toFile)
            QTRY_COMPARE_WITH_TIMEOUT(contents(path), body, 5000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(server.openConnectionCount(), 0, 300);
        // Nothing to await: a report or completion wrongly delivered would come within this
        // spell (in memory, the rest of the body would have taken about as long).
        QTest::qWait(toFile ? 50 : 600);
        QVERIFY(!heardAfterwards);
    }
};

// No GUI application is created, so the suite runs without a display but still has an event loop.
QTEST_GUILESS_MAIN(DownloadFailuresTest)
#include "tst_downloadfailures.moc"
