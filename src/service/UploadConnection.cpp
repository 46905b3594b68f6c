#include "service/UploadConnection.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <vector>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Pieces this large keep the system calls per gigabyte few. Over plain TCP a piece goes out only
// while nothing waits in the socket, so at most one waits per connection; TLS keeps two in line
// so that encrypting one overlaps sending the other. Memory stays flat whatever the file's size,
// and a hundred uploads at once hold a few tens of megabytes.
constexpr qint64 kPieceSize = 256 * 1024;
constexpr qint64 kMaxQueuedPlain = 1;
constexpr qint64 kMaxQueuedTls = 2 * kPieceSize;

// Every connection on a thread reads its pieces into the same scratch space: a piece is in it
// only between the read from the file and the write to the socket.
char *scratchPiece() {
    thread_local std::vector<char> piece(static_cast<size_t>(kPieceSize), 0);
    return piece.data();
}

QNetworkReply::NetworkError networkErrorFor(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

UploadConnection::UploadConnection(Request request, std::unique_ptr<QIODevice> body,
                                   qint64 bodySize)
    : m_request(std::move(request))
    , m_body(std::move(body))
    , m_bodySize(bodySize) {
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(m_request.idleTimeout).count();
        fail(ServiceError::transport(
            QNetworkReply::TimeoutError,
            u"The upload stalled: nothing moved for %1 seconds."_s.arg(seconds)));
    });
}

UploadConnection::~UploadConnection() = default;

QByteArray UploadConnection::requestHead() const {
    const QUrl &url = m_request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();

    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
    // One request per connection: nothing would ever reuse it.
    head += "Connection: close\r\n\r\n";
    return head;
}

void UploadConnection::start() {
    if (m_finished) // cancelled before it began
        return;
    const QUrl &url = m_request.url;
    const bool tls = url.scheme() == u"https";
    const auto port = quint16(url.port(tls ? 443 : 80));
    const auto begin = [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->write(requestHead());
        sendBody();
    };

    if (tls) {
        auto *socket = new QSslSocket(this);
        QSslConfiguration ssl = m_request.ssl;
        ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(ssl);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, [this, socket, begin] {
            begin();
            // The socket reports bytes as written once they are encrypted, not once they are on
            // the network: the encrypted backlog is what bounds the pieces in flight. Heard only
            // once the head is out (the handshake's writes report too), and queued, as the socket
            // may report from inside a write of ours.
            connect(
                socket, &QSslSocket::encryptedBytesWritten, this,
                [this] {
                    restartIdleTimer();
                    sendBody();
                },
                Qt::QueuedConnection);
        });
        socket->connectToHostEncrypted(url.host(), port);
    } else {
        auto *socket = new QTcpSocket(this);
        m_socket = socket;
        connect(socket, &QTcpSocket::connected, this, begin);
        // Unbuffered: each piece goes from our buffer to the kernel without a copy in between,
        // and only what the kernel cannot take yet waits in the socket.
        socket->connectToHost(url.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    connect(m_socket, &QAbstractSocket::bytesWritten, this, [this] {
        restartIdleTimer();
        sendBody();
    });
    connect(m_socket, &QAbstractSocket::readyRead, this, &UploadConnection::readReply);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &UploadConnection::socketFailed);
    connect(m_socket, &QAbstractSocket::disconnected, this, &UploadConnection::connectionEnded);
    restartIdleTimer();
}

void UploadConnection::abort() {
    if (!m_finished)
        fail(ServiceError::transport(QNetworkReply::OperationCanceledError,
                                     u"Operation canceled"_s));
}

void UploadConnection::restartIdleTimer() {
    if (!m_finished)
        m_idle.start(m_request.idleTimeout);
}

qint64 UploadConnection::queuedBytes() const {
    const auto *tls = qobject_cast<const QSslSocket *>(m_socket.data());
    return m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void UploadConnection::sendBody() {
    if (m_finished)
        return;
    const qint64 before = m_bodySent;
    const qint64 maxQueued = qobject_cast<QSslSocket *>(m_socket) ? kMaxQueuedTls : kMaxQueuedPlain;
    char *piece = scratchPiece();
    while (m_bodySent < m_bodySize && queuedBytes() < maxQueued) {
        const qint64 wanted = qMin(kPieceSize, m_bodySize - m_bodySent);
        const qint64 got = m_body->read(piece, wanted);
        if (got <= 0) {
            const QString why = m_body->errorString();
            fail(ServiceError::fileRead(why.isEmpty() || why == u"Unknown error"_s
                                            ? u"The file ended before all of it was sent."_s
                                            : why));
            return;
        }
        // Unbuffered, a failed write reports no error signal; only the result tells.
        if (m_socket->write(piece, got) < 0) {
            socketFailed();
            return;
        }
        m_bodySent += got;
    }
    if (m_bodySent != before)
        emit bodyProgress(m_bodySent, m_bodySize);
    if (m_bodySent == m_bodySize) {
        // The file is no longer needed while the reply is awaited.
        m_body.reset();
    }
}

void UploadConnection::readReply() {
    if (m_finished)
        return;
    restartIdleTimer();
    const QByteArray bytes = m_socket->readAll();
    switch (m_reply.feed(bytes)) {
    case HttpReplyReader::State::Reading:
        // Unbuffered, the close shows only as the state a read leaves behind.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            replyEnded();
        return;
    case HttpReplyReader::State::Complete:
        // A reply that comes before the whole body went out is still the service's answer.
        succeed();
        return;
    case HttpReplyReader::State::Failed:
        fail(ServiceError::transport(QNetworkReply::ProtocolFailure, m_reply.failure()));
        return;
    }
}

void UploadConnection::connectionEnded() {
    if (m_finished)
        return;
    readReply();
    replyEnded();
}

void UploadConnection::replyEnded() {
    if (m_finished)
        return;
    if (m_reply.finish() == HttpReplyReader::State::Complete)
        succeed();
    else
        fail(ServiceError::transport(QNetworkReply::RemoteHostClosedError, m_reply.failure()));
}

void UploadConnection::socketFailed() {
    if (m_finished)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    fail(ServiceError::transport(networkErrorFor(error), m_socket->errorString()));
}

void UploadConnection::succeed() {
    finish(m_reply.takeBody());
}

void UploadConnection::fail(ServiceError error) {
    finish(std::move(error));
}

void UploadConnection::finish(Expected<QByteArray, ServiceError> result) {
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(result);
    m_idle.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_body.reset();
    emit finished();
}

} // namespace quorvel
