// APIService::upload against loopback servers: the multipart body on the wire, the two progress
// reports, and every way the call can fail.
#include "service/APIService.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "JsonText.h"
#include "TestServer.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kOffset = 3;

ServiceConfig configFor(const TestServer &server) {
    ServiceConfig config;
    config.apiRoot = server.apiRoot();
    config.scrambleOffset = kOffset;
    config.extraCaCertificates = {TestServer::caCertificate()};
    return config;
}

Reply okEnvelope() {
    return Reply::envelope(J("{'status':true,'data':'uploaded'}"), kOffset);
}

// What one upload reported, in order.
struct Outcome {
    QList<double> progress;
    std::optional<ServiceReply<QString>> reply;
    std::function<void(double)> onProgress;

    UploadProgressHandler progressHandler() {
        return [this](double fraction) {
            progress.append(fraction);
            if (onProgress)
                onProgress(fraction);
        };
    }
    ReplyHandler<QString> handler() {
        return [this](ServiceReply<QString> r) { reply = std::move(r); };
    }
    bool wait(int timeoutMs = 15000) {
        QElapsedTimer timer;
        timer.start();
        while (!reply && timer.elapsed() < timeoutMs)
            QTest::qWait(5);
        return reply.has_value();
    }
};

// The error's description, for messages that are built whether or not the check fails.
QString why(const ServiceReply<QString> &reply) {
    return reply ? QString() : reply.error().description;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// The form as a browser would send it, written out independently of the code under test.
QByteArray expectedForm(const QByteArray &boundary, const QByteArray &token, const QByteArray &dir,
                        const QByteArray &filenameParameter, const QByteArray &content) {
    const QByteArray b = "--" + boundary;
    QByteArray form;
    form += b + "\r\n";
    form += "Content-Disposition: form-data; name=\"token\"\r\n\r\n";
    form += token + "\r\n";
    form += b + "\r\n";
    form += "Content-Disposition: form-data; name=\"dir\"\r\n\r\n";
    form += dir + "\r\n";
    form += b + "\r\n";
    form +=
        "Content-Disposition: form-data; name=\"file\"; filename=\"" + filenameParameter + "\"\r\n";
    form += "Content-Type: application/octet-stream\r\n\r\n";
    form += content;
    form += "\r\n";
    form += b + "--\r\n";
    return form;
}

// The boundary announced in the request's Content-Type, checked for its exact shape.
QByteArray boundaryOf(const RecordedRequest &request) {
    const QByteArray contentType = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!contentType.startsWith(prefix))
        return {};
    const QByteArray boundary = contentType.mid(prefix.size());
    static const QRegularExpression shape(
        u"^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    return shape.match(QString::fromLatin1(boundary)).hasMatch() ? boundary : QByteArray();
}

// Bytes that look like the form's own framing, so a body cut or spliced at the wrong place
// cannot pass for the right one.
QByteArray trickyContent(qsizetype size) {
    QByteArray pattern("\r\n--Boundary-\r\n\" binary ");
    pattern.append('\0').append("\xff\xfe\x01");
    QByteArray content;
    content.reserve(size);
    for (int i = 0; content.size() < size; ++i)
        content += pattern + QByteArray::number(i);
    content.truncate(size);
    return content;
}

} // namespace

Q_DECLARE_METATYPE(quorvel::testing::Reply)

class UploadServiceTest : public QObject {
    Q_OBJECT

private slots:
    void bodyIsTheFormByteForByte_data() {
        QTest::addColumn<TestServer::Scheme>("scheme");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("filenameParameter");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QByteArray>("content");

        struct Case {
            const char *name;
            QString filename;
            QByteArray parameter;
            QString token;
            QString dir;
            QByteArray content;
        };
        const QList<Case> cases = {
            {"plain", u"notes.txt"_s, "notes.txt", u"T0k3n"_s, u"Docs/2024"_s, "hello\n"},
            {"empty file", u"empty.bin"_s, "empty.bin", u"T"_s, u"Docs"_s, {}},
            {"root folder", u"a.txt"_s, "a.txt", u"T"_s, QString(), "a"},
            {"binary spanning many reads", u"big.bin"_s, "big.bin", u"T"_s, u"x"_s,
             trickyContent(3 * 1024 * 1024 + 17)},
            {"spaces and accents as plain UTF-8", u"Ça été déjà vu.txt"_s,
             "\xc3\x87"
             "a \xc3\xa9t\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu.txt",
             u"T"_s, u"Mes documents/Été"_s, "x"},
            {"quote, CR and LF escaped", u"say \"hi\"\r\n.txt"_s, "say %22hi%22%0D%0A.txt", u"T"_s,
             QString(), "x"},
            {"percent kept as it is", u"100% ; x=1.txt"_s, "100% ; x=1.txt", u"T"_s, QString(),
             "x"},
            {"token and dir go unchanged", u"f"_s, "f", u"a&b=c%20\"d\""_s, u"a\"b/c d"_s, "x"},
        };
        for (const Case &c : cases) {
            for (auto scheme : {TestServer::Scheme::Http, TestServer::Scheme::Https}) {
                QTest::addRow("%s %s", c.name,
                              scheme == TestServer::Scheme::Http ? "http" : "https")
                    << scheme << c.filename << c.parameter << c.token << c.dir << c.content;
            }
        }
    }

    void bodyIsTheFormByteForByte() {
        QFETCH(TestServer::Scheme, scheme);
        QFETCH(QString, filename);
        QFETCH(QByteArray, filenameParameter);
        QFETCH(QString, token);
        QFETCH(QString, dir);
        QFETCH(QByteArray, content);

        QTemporaryDir files;
        const QString path = writeFile(files, filename, content);
        TestServer server(scheme);
        QVERIFY2(server.isListening(), qPrintable(server.errorString()));
        server.setRoute("/api/upload.php", okEnvelope());
        APIService service(configFor(server));

        Outcome outcome;
        service.upload(path, token, dir, this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.reply, qPrintable(why(*outcome.reply)));
        QCOMPARE(outcome.reply->value().data, u"uploaded"_s);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/api/upload.php");
        const QByteArray boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.header("Content-Type").constData());
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));
        const QByteArray expected =
            expectedForm(boundary, token.toUtf8(), dir.toUtf8(), filenameParameter, content);
        if (request.body != expected) {
            // Where they part, rather than two megabytes of bytes.
            qsizetype at = 0;
            while (at < qMin(request.body.size(), expected.size()) &&
                   request.body.at(at) == expected.at(at))
                ++at;
            QFAIL(qPrintable(
                u"bodies differ from byte %1 (sent %2 bytes, expected %3): %4"_s.arg(at)
                    .arg(request.body.size())
                    .arg(expected.size())
                    .arg(QString::fromLatin1(request.body.mid(at, 40).toPercentEncoding(" ")))));
        }
    }

    // A fresh boundary and a fresh session for every upload: the shared session would reuse
    // its keep-alive connection.
    void everyUploadHasItsOwnBoundaryAndSession() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"same.txt"_s, "same");
        TestServer server;
        server.setRoute("/api/upload.php", okEnvelope());
        APIService service(configFor(server));

        for (int i = 0; i < 2; ++i) {
            Outcome outcome;
            service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                           outcome.handler());
            QVERIFY(outcome.wait());
            QVERIFY(*outcome.reply);
            // The per-upload session is released once its reply is done.
            QTRY_COMPARE(service.findChildren<QNetworkAccessManager *>().size(), 0);
        }
        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        const QByteArray first = boundaryOf(requests.at(0));
        const QByteArray second = boundaryOf(requests.at(1));
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        QVERIFY(first != second);
        QVERIFY(requests.at(0).body.startsWith("--" + first + "\r\n"));
        QVERIFY(requests.at(1).body.endsWith("--" + second + "--\r\n"));
        QCOMPARE(server.connectionCount(), 2);
    }

    void outcomes_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<int>("errorKind"); // -1: an envelope comes back
        QTest::addColumn<bool>("success");

        const QList<double> both = {0.1, 1.0};
        const QList<double> startOnly = {0.1};
        QTest::addRow("success") << okEnvelope() << both << -1 << true;
        QTest::addRow("status false is a normal envelope")
            << Reply::envelope(J("{'status':false,'errMsg':'quota'}"), kOffset) << both << -1
            << false;
        QTest::addRow("error status still decoded")
            << okEnvelope().withStatus(500) << both << -1 << true;
        QTest::addRow("undecodable reply reports 1.0 first")
            << Reply::raw("\xff\xfe", "text/plain") << both
            << int(ServiceError::Kind::CannotDecodeRawData) << false;
        QTest::addRow("empty reply fails in the JSON step")
            << Reply::raw({}, "text/plain") << both << int(ServiceError::Kind::Json) << false;
        QTest::addRow("connection closed") << Reply::closeBeforeHeaders() << startOnly
                                           << int(ServiceError::Kind::Transport) << false;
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
            path = writeFile(files, u"secret.txt"_s, "x");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            if (QFile(path).open(QIODevice::ReadOnly))
                QSKIP("this user reads files whatever their permissions (root)");
        } else if (what == u"pipe") {
            path = u"/dev/zero"_s;
        } else if (what == u"badUrl") {
            config.apiRoot = u"https://exa mple.com/api/"_s;
            path = u"/dev/zero"_s; // would never end if it were read
        }
        APIService service(config);
        Outcome outcome;
        const CallHandle handle = service.upload(path, u"T"_s, QString(), this,
                                                 outcome.progressHandler(), outcome.handler());
        QVERIFY(!handle.isRunning());
        QVERIFY(!outcome.reply); // reported later, never from inside the call
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QCOMPARE(int(outcome.reply->error().kind), errorKind);
        QVERIFY(!outcome.reply->error().description.isEmpty());
        if (errorKind == int(ServiceError::Kind::FileRead))
            QVERIFY2(why(*outcome.reply).contains(QFileInfo(path).fileName()),
                     qPrintable(why(*outcome.reply)));
        QTest::qWait(50);
        QCOMPARE(outcome.progress, QList<double>());
        QCOMPARE(server.connectionCount(), 0);
    }

    // The length is announced up front; a file that changes under it must not produce a body
    // that the service takes for the whole file.
    void fileChangingWhileSendingFails_data() {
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
        QCOMPARE(outcome.reply->error().kind, ServiceError::Kind::FileRead);
        QVERIFY(outcome.reply->error().description.contains(u"changing.bin"_s));
        QCOMPARE(outcome.progress, QList<double>{0.1});
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    void cancellingEndsTheUpload() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        server.setDefaultReply(Reply::noReply());
        APIService service(configFor(server));
        Outcome outcome;
        CallHandle handle = service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                                           outcome.handler());
        QVERIFY(server.waitForRequests(1));
        QVERIFY(handle.isRunning());
        handle.cancel();
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QVERIFY(outcome.reply->error().isCancellation());
        QCOMPARE(outcome.progress, QList<double>{0.1});
        QTRY_COMPARE(service.findChildren<QNetworkAccessManager *>().size(), 0);
    }

    void destroyedContextHearsNothing() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        server.setDefaultReply(okEnvelope().withDelay(100));
        APIService service(configFor(server));
        auto *context = new QObject;
        int calls = 0;
        service.upload(
            path, u"T"_s, QString(), context, [&](double) { ++calls; },
            [&](ServiceReply<QString>) { ++calls; });
        delete context;
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(300);
        QCOMPARE(calls, 0);
        QTRY_COMPARE(service.findChildren<QNetworkAccessManager *>().size(), 0);
    }

    // The upload's session belongs to the service: destroying the service mid-upload ends it
    // quietly instead of calling back into a half-destroyed object.
    void destroyingTheServiceMidUploadIsSafe() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        server.setDefaultReply(Reply::noReply());
        auto *service = new APIService(configFor(server));
        Outcome outcome;
        service->upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                        outcome.handler());
        QVERIFY(server.waitForRequests(1));
        delete service;
        QTest::qWait(100);
        QVERIFY(!outcome.reply);
    }
};

QTEST_GUILESS_MAIN(UploadServiceTest)
#include "tst_uploadservice.moc"
