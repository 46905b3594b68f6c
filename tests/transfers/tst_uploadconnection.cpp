// SPDX-License-Identifier: Apache-2.0
// The upload's own HTTP exchange against loopback servers that misbehave in ways the scripted
// test server cannot: answering before the body is in, hanging up mid-body, refusing the
// connection, an untrusted certificate, replies framed by chunks or by the close, and a service
// that goes silent.
#include "service/APIService.h"
#include "service/UploadTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "TestCertificate.h"

#include "UploadTestKit.h"

using namespace quorvel;
using namespace quorvel::testing;
using namespace Qt::StringLiterals;

namespace {

// A TLS service that completes the handshake and then reads no more than a small buffer, as
// one busy writing to a slow disk would.
class StalledTlsServer : public QTcpServer {
public:
    StalledTlsServer() { listen(QHostAddress::LocalHost); }
    QString apiRoot() const { return u"https://127.0.0.1:%1/api/"_s.arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(TestCertificate::instance().certificate());
        configuration.setPrivateKey(TestCertificate::instance().privateKey());
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(configuration);
        socket->setReadBufferSize(64 * 1024);
        socket->startServerEncryption();
    }
};

} // namespace

Q_DECLARE_METATYPE(quorvel::testing::Reply)

namespace {

// A bare TCP server that reads a request's head and then does what the test asks with the
// connection: reply at once and go on reading, or hang up after so many body bytes.
class RawServer : public QObject {
public:
    enum class Behaviour { ReplyAtOnceThenDrain, HangUpMidBody };

    RawServer(Behaviour behaviour, QByteArray reply = {})
        : m_behaviour(behaviour)
        , m_reply(std::move(reply)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString apiRoot() const { return u"http://127.0.0.1:%1/api/"_s.arg(m_server.serverPort()); }
    qint64 bodyBytesRead() const { return m_bodyBytes; }

private:
    void serve(QTcpSocket *socket) {
        auto head = std::make_shared<QByteArray>();
        auto inBody = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
            QByteArray bytes = socket->readAll();
            if (!*inBody) {
                head->append(bytes);
                const qsizetype end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                *inBody = true;
                bytes = head->mid(end + 4);
                if (m_behaviour == Behaviour::ReplyAtOnceThenDrain)
                    socket->write(m_reply);
            }
            m_bodyBytes += bytes.size();
            if (m_behaviour == Behaviour::HangUpMidBody && m_bodyBytes > 64 * 1024)
                socket->abort();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    Behaviour m_behaviour;
    QByteArray m_reply;
    qint64 m_bodyBytes = 0;
};

QByteArray envelopeWire() {
    const Reply reply = okEnvelope();
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(reply.body().size()) +
           "\r\n\r\n" + reply.body();
}

ServiceConfig configFor(const QString &apiRoot) {
    ServiceConfig config;
    config.apiRoot = apiRoot;
    config.scrambleOffset = kOffset;
    return config;
}

} // namespace

class UploadTransferTest : public QObject {
    Q_OBJECT

private slots:
    // However the reply is framed, its body is the service's answer.
    void replyFramings_data() {
        QTest::addColumn<Reply>("reply");
        const QByteArray body = okEnvelope().body();
        QByteArray chunked;
        for (qsizetype at = 0; at < body.size(); at += 7) {
            const QByteArray piece = body.mid(at, 7);
            chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        chunked += "0\r\n\r\n";
        QTest::addRow("content-length") << okEnvelope();
        QTest::addRow("ended by the close") << okEnvelope().withoutContentLength();
        QTest::addRow("chunked") << Reply::raw(chunked, "text/plain")
                                        .withHeader("Transfer-Encoding", "chunked")
                                        .withoutContentLength();
        QTest::addRow("sent slowly in pieces") << Reply::slowBody(body, 5, 2);
    }

    void replyFramings() {
        QFETCH(Reply, reply);
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "content");
        TestServer server;
        server.setDefaultReply(reply);
        APIService service(testing::configFor(server));
        Outcome outcome;
        service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.reply, qPrintable(why(*outcome.reply)));
        QCOMPARE(outcome.reply->value().data, u"uploaded"_s);
        QCOMPARE(outcome.progress, (QList<double>{0.1, 1.0}));

        const RecordedRequest request = server.requests().constFirst();
        QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
        // The connection stays open for the next upload.
        QVERIFY(request.header("Connection") != "close");
        QVERIFY(request.header("Expect").isEmpty());
    }

    // A service may answer before it has read the whole body (a refusal, say); that answer is
    // the reply, and the rest of the file is not pushed at it.
    void aReplyBeforeTheWholeBodyIsTheReply() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"big.bin"_s, trickyContent(32 * 1024 * 1024));
        RawServer server(RawServer::Behaviour::ReplyAtOnceThenDrain, envelopeWire());
        APIService service(configFor(server.apiRoot()));
        Outcome outcome;
        service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY2(*outcome.reply, qPrintable(why(*outcome.reply)));
        QCOMPARE(outcome.progress, (QList<double>{0.1, 1.0}));
        // Room for the client to keep pushing the body, if it wrongly does.
        QTest::qWait(50);
        QVERIFY2(server.bodyBytesRead() < 32 * 1024 * 1024,
                 qPrintable(QString::number(server.bodyBytesRead())));
    }

    void transportFailures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("networkError"); // -1: any transport error
        QTest::addRow("hung up mid-body") << u"hangUp"_s << -1;
        QTest::addRow("connection refused")
            << u"refused"_s << int(QNetworkReply::ConnectionRefusedError);
        QTest::addRow("untrusted certificate")
            << u"untrusted"_s << int(QNetworkReply::SslHandshakeFailedError);
    }

    void transportFailures() {
        QFETCH(QString, what);
        QFETCH(int, networkError);

        QTemporaryDir files;
        const QString path = writeFile(files, u"big.bin"_s, trickyContent(8 * 1024 * 1024));
        std::unique_ptr<RawServer> raw;
        std::unique_ptr<TestServer> tls;
        ServiceConfig config;
        if (what == u"hangUp") {
            raw = std::make_unique<RawServer>(RawServer::Behaviour::HangUpMidBody);
            config = configFor(raw->apiRoot());
        } else if (what == u"refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            config = configFor(u"http://127.0.0.1:%1/api/"_s.arg(closed.serverPort()));
        } else {
            tls = std::make_unique<TestServer>(TestServer::Scheme::Https);
            tls->setDefaultReply(okEnvelope());
            config = configFor(tls->apiRoot()); // without the test's certificate authority
        }
        APIService service(config);
        Outcome outcome;
        service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(), outcome.handler());
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        const ServiceError &error = outcome.reply->error();
        QCOMPARE(error.kind, ServiceError::Kind::Transport);
        if (networkError >= 0)
            QCOMPARE(int(error.networkError), networkError);
        QVERIFY(!error.isCancellation());
        QVERIFY(!error.description.isEmpty());
        QCOMPARE(outcome.progress, QList<double>{0.1});
        if (tls)
            QVERIFY(tls->requests().isEmpty());
    }

    // A 1 GiB upload through the main window once took the application from 193 MB to 770 MB:
    // a service that read slowly let the whole file pile up in the client's TLS queue.
    void tlsUploadWaitsForASlowReader() {
        StalledTlsServer server;
        QVERIFY(server.isListening());
        constexpr qint64 kBody = qint64(96) << 20;
        QTemporaryDir files;
        const QString path = files.filePath(u"big.bin"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kBody));
        file.close();
        ServiceConfig config = configFor(server.apiRoot());
        config.extraCaCertificatesFile = TestServer::caCertificatePath();
        config.extraCaCertificates = {TestServer::caCertificate()};
        APIService service(config);
        auto prepared = service.prepareUpload(path, u"T"_s, QString());
        QVERIFY(prepared);
        UploadTransfer &connection = **prepared;
        qint64 sent = 0;
        connect(&connection, &UploadTransfer::bodyProgress, this,
                [&](qint64 bytes, qint64) { sent = bytes; });
        connection.start();
        QTRY_VERIFY(sent > 0);
        // A long spell against a server that reads nothing: an unbounded sender fills up here.
        QTest::qWait(1500);
        // What the kernel's socket buffers take and a small queue, never the file.
        QVERIFY2(sent < (qint64(24) << 20), qPrintable(QString::number(sent)));
        connection.abort();
    }

    // Cancelled before its first byte: it ends as cancelled and never connects.
    void cancelledBeforeItBegins() {
        QTemporaryDir files;
        const QString path = writeFile(files, u"f.txt"_s, "x");
        TestServer server;
        server.setDefaultReply(okEnvelope());
        APIService service(testing::configFor(server));
        Outcome outcome;
        CallHandle handle = service.upload(path, u"T"_s, QString(), this, outcome.progressHandler(),
                                           outcome.handler());
        QVERIFY(handle.isRunning());
        handle.cancel();
        QVERIFY(outcome.wait());
        QVERIFY(!*outcome.reply);
        QVERIFY(outcome.reply->error().isCancellation());
        QVERIFY(!handle.isRunning());
        // A connection wrongly opened after the cancel would reach the server within this spell.
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 0);
    }

    // A service that takes the request and then says nothing ends the exchange once nothing
    // has moved for the idle time, with a timeout rather than a cancellation.
    void aSilentServiceTimesOut() {
        TestServer server;
        server.setDefaultReply(Reply::noReply());
        const QByteArray body = "form";
        UploadTransfer::Request request;
        request.url = server.url(u"/api/upload.php"_s);
        request.idleTimeout = std::chrono::milliseconds(1000);
        auto device = std::make_unique<QBuffer>();
        device->setData(body);
        device->open(QIODevice::ReadOnly);
        UploadTransfer connection(std::move(request), std::move(device), body.size());
        QSignalSpy finished(&connection, &UploadTransfer::finished);
        connection.start();
        QVERIFY(server.waitForRequests(1));
        // curl judges the speed over its last few seconds, so the end comes some seconds late.
        QVERIFY(finished.wait(15000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!connection.result());
        QCOMPARE(connection.result().error().networkError, QNetworkReply::TimeoutError);
        QVERIFY(!connection.result().error().isCancellation());
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }
};

QTEST_GUILESS_MAIN(UploadTransferTest)
#include "tst_uploadconnection.moc"
