// SPDX-License-Identifier: Apache-2.0
#include "TestServer.h"

#include "HttpConnection.h"
#include "TestCertificate.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QtCore/qtestsupport_core.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace quorvel::testing {

namespace detail {

// QTcpServer hands out plain QTcpSockets; taking the descriptor ourselves lets one QSslSocket
// serve both schemes.
class Listener : public QTcpServer {
public:
    explicit Listener(std::function<void(QSslSocket *)> onSocket, QObject *parent)
        : QTcpServer(parent)
        , m_onSocket(std::move(onSocket)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        // Created without a parent; the callback takes the socket over.
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_onSocket(socket);
    }

private:
    std::function<void(QSslSocket *)> m_onSocket;
};

} // namespace detail

TestServer::TestServer(Scheme scheme, QObject *parent)
    : QObject(parent)
    , m_scheme(scheme) {
    // Checked before the listener exists, so on failure m_listener stays null, isListening() is
    // false and port() is 0. The constructor does not throw; a test finds the reason in
    // errorString().
    if (scheme == Scheme::Https && !TestCertificate::instance().isValid()) {
        m_error = TestCertificate::instance().errorString();
        qWarning("Test server: no certificate: %s", qPrintable(m_error));
        return;
    }
    m_listener = new detail::Listener([this](QSslSocket *socket) { accept(socket); }, this);
    // Port 0 makes the system pick a free one, so several servers can run side by side.
    if (!m_listener->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_listener->errorString();
        qWarning("Test server: cannot listen: %s", qPrintable(m_error));
    }
}

TestServer::~TestServer() {
    // Closed first, so that no new connection is accepted while the existing ones are torn down.
    if (m_listener)
        m_listener->close();
    // Deleted here rather than as children so no socket signal reaches a half-destroyed server.
    const QList<detail::HttpConnection *> connections = std::exchange(m_connections, {});
    // The member list is already empty here, and each connection is cut from this object before it
    // is deleted. Otherwise its closed signal could run the lambda from accept(), which edits
    // m_connections and schedules a second deletion.
    for (detail::HttpConnection *connection : connections) {
        connection->disconnect(this);
        delete connection;
    }
}

bool TestServer::isListening() const {
    return m_listener && m_listener->isListening();
}

quint16 TestServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

QUrl TestServer::baseUrl() const {
    QUrl url;
    url.setScheme(m_scheme == Scheme::Https ? u"https"_s : u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port());
    url.setPath(u"/"_s);
    return url;
}

QString TestServer::apiRoot() const {
    return baseUrl().toString() + u"api/"_s;
}

QUrl TestServer::url(const QString &pathAndQuery) const {
    // The base path is "/", so "api/list" and "/api/list" resolve to the same URL.
    return baseUrl().resolved(QUrl(pathAndQuery));
}

QString TestServer::caCertificatePath() {
    return TestCertificate::instance().certificatePath();
}

QSslCertificate TestServer::caCertificate() {
    return TestCertificate::instance().certificate();
}

QSslConfiguration TestServer::trustingSslConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Changes a copy; the process-wide default stays as it was, so a client has to be given this
    // configuration explicitly.
    configuration.addCaCertificates({caCertificate()});
    return configuration;
}

void TestServer::enqueue(Reply reply) {
    m_queue.enqueue(std::move(reply));
}

void TestServer::enqueue(const QByteArray &path, Reply reply) {
    // operator[] creates the path's queue on first use. A drained queue stays in the hash, which
    // is why respond() also tests for emptiness.
    m_pathQueues[path].enqueue(std::move(reply));
}

void TestServer::setRoute(const QByteArray &path, Reply reply) {
    m_routes.insert(path, std::move(reply));
}

void TestServer::removeRoute(const QByteArray &path) {
    m_routes.remove(path);
}

void TestServer::setHandler(std::function<Reply(const RecordedRequest &)> handler) {
    m_handler = std::move(handler);
}

void TestServer::setDefaultReply(Reply reply) {
    m_defaultReply = std::move(reply);
}

QList<RecordedRequest> TestServer::takeRequests() {
    return std::exchange(m_requests, {});
}

bool TestServer::waitForRequests(int count, int timeoutMs) {
    // Counts the requests held now, not those since the start: after takeRequests() the count
    // begins at zero again.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int TestServer::openConnectionCount() const {
    return int(m_connections.size());
}

// Wraps the socket in an HttpConnection that calls back into respond() for each request. The
// number is incremented before use, so the first connection is 1.
void TestServer::accept(QSslSocket *socket) {
    auto *connection = new detail::HttpConnection(
        socket, ++m_connectionCount,
        [this](const RecordedRequest &request) { return respond(request); }, this);
    m_connections.append(connection);
    // Taken off the list at once, so openConnectionCount() is right immediately, but deleted
    // later, because the connection is still inside its own signal.
    connect(connection, &detail::HttpConnection::closed, this, [this, connection] {
        m_connections.removeOne(connection);
        connection->deleteLater();
    });
    connect(connection, &detail::HttpConnection::replySent, this, [this] {
        ++m_repliesSent;
        Q_EMIT replySent();
    });

    if (m_scheme == Scheme::Https) {
        const TestCertificate &certificate = TestCertificate::instance();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate.certificate());
        configuration.setPrivateKey(certificate.privateKey());
        // The server asks clients for no certificate. Whether a client checks the server's
        // certificate is decided by the client's own configuration.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Without ALPN a client that offers h2 falls back to HTTP/1.1, the only thing we speak.
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(configuration);
        socket->startServerEncryption();
    }
}

Reply TestServer::respond(const RecordedRequest &request) {
    Reply reply;
    // find() adds no entry for a path without a queue. A path whose queue has run dry falls
    // through to the general queue, and from there to its route.
    if (auto queue = m_pathQueues.find(request.path);
        queue != m_pathQueues.end() && !queue->isEmpty())
        reply = queue->dequeue();
    else if (!m_queue.isEmpty())
        reply = m_queue.dequeue();
    else if (auto route = m_routes.constFind(request.path); route != m_routes.constEnd())
        reply = *route;
    else if (m_handler)
        reply = m_handler(request);
    else
        reply = m_defaultReply;

    // Recorded after the reply is chosen, so a handler sees requests() without its own request,
    // and a slot that enqueues a reply on requestReceived affects the next request, not this one.
    m_requests.append(request);
    Q_EMIT requestReceived();
    return reply;
}

} // namespace quorvel::testing
