// SPDX-License-Identifier: Apache-2.0
// APIService::upload against loopback servers: the two progress reports, and every way the call
// can fail, before sending or on the way.
#include "service/APIService.h"

#include "UploadTestKit.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

// QTest carries data-table cells in QVariant, so a type used with addColumn and QFETCH has to be
// known to the meta-type system. The macro must stand at global scope, hence the fully qualified
// name.
Q_DECLARE_METATYPE(quorvel::testing::Reply)

class UploadServiceTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a server reply with what the caller must see. errorKind also selects the
    // branch in outcomes(): -1 expects an envelope, anything else is a ServiceError::Kind cast to
    // int, and then the success column is not checked.
    void outcomes_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<int>("errorKind"); // -1: an envelope comes back
        QTest::addColumn<bool>("success");

        // 0.1 marks the start and 1.0 a reply that has fully arrived. A reply that arrives but
        // cannot be used therefore still gives both, while a transport failure stops at 0.1.
        const QList<double> both = {0.1, 1.0};
        const QList<double> startOnly = {0.1};
        QTest::addRow("success") << okEnvelope() << both << -1 << true;
        QTest::addRow("status false is a normal envelope")
            << Reply::envelope(J("{'status':false,'errMsg':'quota'}"), kOffset) << both << -1
            << false;
        // The envelope decides the result, not the HTTP status: a 500 with a good envelope must
        // still come back as a success.
        QTest::addRow("error status still decoded")
            << okEnvelope().withStatus(500) << both << -1 << true;
        QTest::addRow("undecodable reply reports 1.0 first")
            << Reply::raw("\xff\xfe", "text/plain") << both
            << int(ServiceError::Kind::CannotDecodeRawData) << false;
        // No bytes is not a decoding error: the empty text gets through that step and only fails
        // when parsed, so the kind differs from the row above.
        QTest::addRow("empty reply fails in the JSON step")
            << Reply::raw({}, "text/plain") << both << int(ServiceError::Kind::Json) << false;
        QTest::addRow("connection closed") << Reply::closeBeforeHeaders() << startOnly
                                           << int(ServiceError::Kind::Transport) << false;
        // A partial body must count as a transport failure. It must neither be handed to the
        // decoder nor trigger the 1.0 report.
        QTest::addRow("reply cut off") << Reply::cutOff("QUJD", 4000) << startOnly
                                       << int(ServiceError::Kind::Transport) << false;
    }

    void outcomes() {
        QFETCH(Reply, reply);
        QFETCH(QList<double>, progress);
        QFETCH(int, errorKind);
        QFETCH(bool, success);

        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "content");
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(configFor(server));
        Outcome outcome;
        service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(), outcome.handler());
        // QVERIFY returns from the test on failure, so outcome.reply is dereferenced below only
        // once a result has been delivered.
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.progress, progress);
        const auto &result = *outcome.reply;
        if (errorKind < 0) {
            QVERIFY2(result, qPrintable(why(result)));
            QCOMPARE(result->isSuccess(), success);
        } else {
            QVERIFY(!result);
            QCOMPARE(int(result.error().kind), errorKind);
            QVERIFY(!result.error().description.isEmpty());
        }
    }

    // The text in "what" picks the setup branch in the test function. "missing" has no branch
    // there and keeps the default path, a file that is never created.
    void failuresBeforeSendingReportNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("errorKind");
        QTest::addRow("missing file") << u"missing"_s << int(ServiceError::Kind::FileRead);
        QTest::addRow("a folder") << u"folder"_s << int(ServiceError::Kind::FileRead);
        QTest::addRow("no permission") << u"unreadable"_s << int(ServiceError::Kind::FileRead);
        QTest::addRow("a pipe") << u"pipe"_s << int(ServiceError::Kind::FileRead);
        QTest::addRow("bad URL, file not read") << u"badUrl"_s << int(ServiceError::Kind::BadUrl);
    }

    void failuresBeforeSendingReportNothing() {
        QFETCH(QString, what);
        QFETCH(int, errorKind);

        QTemporaryDir files;
        QString path = files.filePath(u"gone.txt"_s);
        TestServer server;
        server.setDefaultReply(okEnvelope());
        ServiceConfig config = configFor(server);
        if (what == u"folder") {
            QVERIFY(QDir(files.path()).mkdir(u"sub"_s));
            path = files.filePath(u"sub"_s);
        } else if (what == u"unreadable") {
            // The file exists and has content, but only write permission is left, so the failure
            // has to come from opening it and not from looking it up.
            path = writeFile(files, u"secret.txt"_s, "x");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            // Permission bits do not stop root. If this trial open succeeds, the row cannot
            // produce its error and is skipped.
            if (QFile(path).open(QIODevice::ReadOnly))
                QSKIP("this user reads files whatever their permissions (root)");
        } else if (what == u"pipe") {
            // Like a pipe, this device is not a regular file: it has no length to announce, and
            // reading it never reaches an end. The upload must refuse it instead of starting to
            // read.
            path = u"/dev/zero"_s;
        } else if (what == u"badUrl") {
            // The space makes the host invalid. With the same path the pipe row expects FileRead,
            // so getting BadUrl here shows that the URL is checked before the file.
            config.apiRoot = u"https://exa mple.com/api/"_s;
            path = u"/dev/zero"_s; // would never end if it were read
        }
        APIService service(config);
        Outcome outcome;
        const CallHandle handle = service.upload(path, u"T"_s, QString(), this,
                                                 outcome.progressHandler(), outcome.handler());
        // The handle is already finished when upload() returns, even though the error has not been
        // delivered yet.
        QVERIFY(!handle.isRunning());
        QVERIFY(!outcome.reply); // reported later, never from inside the call
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QCOMPARE(int(outcome.reply->error().kind), errorKind);
        QVERIFY(!outcome.reply->error().description.isEmpty());
        // File errors must name the file, for example "gone.txt" in the missing row. The bad URL
        // row is left out because its file is not the cause.
        if (errorKind == int(ServiceError::Kind::FileRead))
            QVERIFY2(why(*outcome.reply).contains(QFileInfo(path).fileName()),
                     qPrintable(why(*outcome.reply)));
        // A report or a connection wrongly made all the same would come within this spell.
        QTest::qWait(50);
        QCOMPARE(outcome.progress, QList<double>());
        // Counting connections is stricter than counting requests: even a connection opened and
        // then dropped would fail here.
        QCOMPARE(server.connectionCount(), 0);
    }

    // The length is announced up front; a file that changes under it must not produce a body
    // that the service takes for the whole file.
    void fileChangingWhileSendingFails_data() {
        // Sizes are relative to the 1048576 bytes first written: 0 and 100 cut the file short,
        // 2097152 doubles it.
        QTest::addColumn<qint64>("newSize");
        QTest::addRow("emptied") << qint64(0);
        QTest::addRow("shortened") << qint64(100);
        QTest::addRow("grown") << qint64(2 * 1024 * 1024);
    }

    void fileChangingWhileSendingFails() {
        QFETCH(qint64, newSize);
        QTemporaryDir files;
        const QString path = writeFile(files, u"changing.bin"_s, trickyContent(1024 * 1024));
        TestServer server;
        server.setDefaultReply(okEnvelope());
        APIService service(configFor(server));
        Outcome outcome;
        // The 0.1 report comes before the network layer asks for the first byte.
        outcome.onProgress = [&](double fraction) {
            if (fraction == 0.1)
                QFile::resize(path, newSize);
        };
        service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        // The call has already started by now, yet the error must blame the file and not surface
        // as Transport.
        QCOMPARE(outcome.reply->error().kind, ServiceError::Kind::FileRead);
        QVERIFY(outcome.reply->error().description.contains(u"changing.bin"_s));
        QCOMPARE(outcome.progress, QList<double>{0.1});
        // A request wrongly sent all the same would arrive within this spell.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    void cancellingEndsTheUpload() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        // With no reply ever sent, the call stays pending, so the cancel below is sure to meet a
        // running upload.
        server.setDefaultReply(Reply::noReply());
        APIService service(configFor(server));
        Outcome outcome;
        CallHandle handle = service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                                           outcome.handler());
        QVERIFY(server.waitForRequests(1));
        QVERIFY(handle.isRunning());
        handle.cancel();
        // Cancelling does not silence the call: the completion handler still runs, with an error
        // that isCancellation() recognises.
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QVERIFY(outcome.reply->error().isCancellation());
        QCOMPARE(outcome.progress, QList<double>{0.1});
        // The server notices the closed connection only through its own event loop, so the count
        // is polled, not read once.
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }

    void destroyedContextHearsNothing() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        server.setDefaultReply(okEnvelope().withDelay(100));
        auto service = std::make_unique<APIService>(configFor(server));
        auto *context = new QObject;
        // Both callbacks add to one counter, so the final 0 covers progress and completion alike.
        // It also means that upload() must not report 0.1 from inside the call, since the context
        // is still alive then.
        int calls = 0;
        service->upload(
            path, u"T"_s, QString(), context, [&](double, qint64, qint64) { ++calls; },
            [&](ServiceReply<QString>) { ++calls; });
        delete context;
        // Losing the context mutes the callbacks but does not cancel the upload: the request still
        // arrives and is answered.
        QVERIFY(server.waitForRequests(1));
        QTRY_COMPARE(server.repliesSent(), 1);
        // The reply is out: a completion wrongly delivered would run within this spell.
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        // Destroying the service must also release any connection it still holds, which the server
        // then sees as closed.
        service.reset();
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }

    // The upload's connection belongs to the service: destroying the service mid-upload ends it
    // quietly instead of calling back into a half-destroyed object.
    void destroyingTheServiceMidUploadIsSafe() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        // The unanswered request keeps the upload in flight until the service is deleted.
        server.setDefaultReply(Reply::noReply());
        auto *service = new APIService(configFor(server));
        Outcome outcome;
        service->upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                        outcome.handler());
        QVERIFY(server.waitForRequests(1));
        delete service;
        // A completion wrongly delivered after the service has gone would run within this spell.
        QTest::qWait(100);
        // Unlike cancel(), which delivers a cancellation error, destroying the service must
        // deliver nothing at all.
        QVERIFY(!outcome.reply);
    }
};

// Runs the tests under a QCoreApplication: networking and timers get their event loop, and no
// display is needed. The moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(UploadServiceTest)
#include "tst_uploadservice.moc"
