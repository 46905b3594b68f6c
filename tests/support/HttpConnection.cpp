// SPDX-License-Identifier: Apache-2.0
#include "HttpConnection.h"

#include <QPointer>
#include <QSslSocket>

#include <utility>

namespace quorvel::testing::detail {

namespace {

// Plays the server side of one HTTP/1.x connection. Incoming bytes collect in m_buffer;
// processBuffer() cuts one request at a time out of them, dispatch() asks the responder for a
// Reply, play() writes it at once or in timed chunks, and finishReply() either closes the
// connection or frees it for the next request. m_busy is set from dispatch until the reply is
// finished and holds later requests back, so replies keep the order of their requests. Signals and
// the responder run foreign code that may delete the connection, hence the QPointer checks after
// such calls.
constexpr QByteArrayView headTerminator = "\r\n\r\n";

// Matches whole items of a comma-separated header, ignoring case and surrounding blanks:
// "Keep-Alive, Close" contains "close", while "closed" does not.
bool hasToken(QByteArrayView headerValue, QByteArrayView token) {
    for (const QByteArray &part : headerValue.toByteArray().split(',')) {
        if (token.compare(part.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// HTTP gives 1xx, 204 and 304 responses no body, so play() sends neither body nor Content-Length
// for them.
bool statusHasBody(int status) {
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

HttpConnection::HttpConnection(QSslSocket *socket, int id, Responder responder, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_responder(std::move(responder)) {
    // The socket becomes a child and is deleted by the QObject destructor, after this class's own
    // destructor has run, so shutDown() can still use it there.
    m_socket->setParent(this);
    m_chunkTimer.setSingleShot(false);
    connect(&m_chunkTimer, &QTimer::timeout, this, &HttpConnection::sendNextChunk);
    connect(m_socket, &QIODevice::readyRead, this, &HttpConnection::readIncoming);
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        m_chunkTimer.stop();
        Q_EMIT closed();
    });
    // A failed handshake or a reset leaves nothing to answer; the disconnect follows.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_chunkTimer.stop();
            Q_EMIT closed();
        }
    });
}

HttpConnection::~HttpConnection() {
    shutDown();
}

void HttpConnection::shutDown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_chunkTimer.stop();
    // Detached first, so that closing the socket below cannot call back into this object or emit
    // closed().
    m_socket->disconnect(this);
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->flush();
        m_socket->disconnectFromHost();
        // Nobody will run the event loop for a lingering close, so do not leave one behind.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    }
}

void HttpConnection::readIncoming() {
    m_buffer.append(m_socket->readAll());
    processBuffer();
}

void HttpConnection::processBuffer() {
    // The responder may run an event loop in which more data arrives. That nested call leaves its
    // bytes in the buffer, and the outer loop picks them up.
    if (m_processing)
        return;
    m_processing = true;
    QPointer<HttpConnection> alive(this);
    while (!m_busy && !m_closing && !m_shutDown) {
        // takeHead() answers a malformed head itself, which leaves the connection closing.
        if (m_incomingBodyLength < 0 && (!takeHead() || m_closing))
            break;
        if (m_buffer.size() < m_incomingBodyLength)
            break;
        RecordedRequest request = std::exchange(m_incoming, {});
        request.body = m_buffer.left(m_incomingBodyLength);
        m_buffer.remove(0, m_incomingBodyLength);
        // Reset before dispatch, so that the next round starts with a new head.
        m_incomingBodyLength = -1;
        dispatch(std::move(request));
        if (!alive)
            return;
    }
    m_processing = false;
}

// Reads a request line and headers from the buffer; false while they are incomplete.
bool HttpConnection::takeHead() {
    const qsizetype end = m_buffer.indexOf(headTerminator);
    if (end < 0)
        return false;
    // Splitting at the line feed leaves a carriage return at the end of each line, which the
    // trimming below removes.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + headTerminator.size());

    const QList<QByteArray> requestLine = lines.constFirst().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        reject(400, "malformed request line");
        return true;
    }

    RecordedRequest request;
    request.method = requestLine.at(0);
    request.rawTarget = requestLine.at(1);
    request.connectionId = m_id;
    const qsizetype queryStart = request.rawTarget.indexOf('?');
    request.path = queryStart < 0 ? request.rawTarget : request.rawTarget.first(queryStart);
    if (queryStart >= 0)
        request.query.setQuery(QString::fromUtf8(request.rawTarget.sliced(queryStart + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.sliced(colon + 1).trimmed()});
    }

    const bool http10 = requestLine.at(2) == "HTTP/1.0";
    const QByteArray connection = request.header("Connection");
    // HTTP/1.1 stays open unless "close" is named; HTTP/1.0 closes unless "keep-alive" is named.
    m_incomingWantsClose =
        hasToken(connection, "close") || (http10 && !hasToken(connection, "keep-alive"));

    // Chunked uploads are left out on purpose; say so loudly rather than misread the body.
    if (request.hasHeader("Transfer-Encoding")) {
        reject(501, "chunked request bodies are not supported");
        return true;
    }
    bool lengthOk = true;
    const QByteArray lengthHeader = request.header("Content-Length");
    const qint64 length = lengthHeader.isEmpty() ? 0 : lengthHeader.toLongLong(&lengthOk);
    if (!lengthOk || length < 0) {
        reject(400, "bad Content-Length");
        return true;
    }
    // Stored only after every check has passed, so a rejected head leaves no half-read request
    // behind.
    m_incoming = std::move(request);
    m_incomingBodyLength = length;
    return true;
}

// After a bad head it is unclear where the next request starts, so the connection has to close.
// m_headRequest may still be set from an earlier request and would suppress the error body.
void HttpConnection::reject(int status, const char *why) {
    qWarning("Test server: %s, answering %d and closing", why, status);
    m_closeAfterReply = true;
    m_headRequest = false;
    play(Reply::htmlError(status));
}

void HttpConnection::dispatch(RecordedRequest request) {
    m_busy = true;
    m_closeAfterReply = m_incomingWantsClose;
    m_headRequest = request.method == "HEAD";
    QPointer<HttpConnection> alive(this);
    // The responder emits the server's signal, and a test may react by deleting the server.
    const Reply reply = m_responder(request);
    if (!alive || m_shutDown)
        return;
    // m_busy stays set during the delay, so nothing else on this connection is answered first. The
    // timer is bound to this object and does not fire once it is deleted.
    if (reply.delayMs() > 0)
        QTimer::singleShot(reply.delayMs(), this, [this, reply] { play(reply); });
    else
        play(reply);
}

void HttpConnection::play(const Reply &reply) {
    m_busy = true;
    switch (reply.kind()) {
    case Reply::Kind::CloseBeforeHeaders:
        m_closeAfterReply = true;
        m_pendingBody.clear();
        finishReply();
        return;
    case Reply::Kind::NoReply:
        return; // stays busy, so later requests on this connection wait forever too
    case Reply::Kind::Respond:
        break;
    }

    const int status = reply.status();
    const bool withBody = statusHasBody(status);
    m_closeAfterReply = m_closeAfterReply || reply.closesAfterwards();

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : reply.headers())
        head += name + ": " + value + "\r\n";
    // A HEAD reply still announces the length, though its body is dropped below. The length comes
    // from the reply, not from the bytes sent, so the two can differ.
    if (withBody && reply.sendsContentLength())
        head += "Content-Length: " + QByteArray::number(reply.announcedLength()) + "\r\n";
    if (m_closeAfterReply)
        head += "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);

    m_pendingBody = withBody && !m_headRequest ? reply.body() : QByteArray();
    m_chunkSize = reply.chunkSize();
    if (m_chunkSize <= 0 || m_pendingBody.isEmpty()) {
        m_socket->write(std::exchange(m_pendingBody, {}));
        finishReply();
        return;
    }
    // The first chunk goes out with the head and the timer sends the rest: 10 bytes in chunks of 4
    // leave as 4 now, then 4 and 2 on two ticks.
    sendNextChunk();
    if (!m_pendingBody.isEmpty()) {
        m_chunkTimer.setInterval(reply.chunkIntervalMs());
        m_chunkTimer.start();
    }
}

void HttpConnection::sendNextChunk() {
    m_socket->write(m_pendingBody.left(m_chunkSize));
    // Pushes the chunk out now, rather than letting it gather with the next one in the socket's
    // buffer.
    m_socket->flush();
    m_pendingBody.remove(0, m_chunkSize);
    if (m_pendingBody.isEmpty()) {
        m_chunkTimer.stop();
        finishReply();
    }
}

void HttpConnection::finishReply() {
    QPointer<HttpConnection> alive(this);
    Q_EMIT replySent();
    if (!alive || m_shutDown)
        return;
    if (m_closeAfterReply) {
        closeGracefully();
        return;
    }
    // Cleared only after replySent() has been handled, so a handler cannot let the next request in
    // early.
    m_busy = false;
    // Pipelined requests may already be waiting; from inside processBuffer() its loop takes them.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

void HttpConnection::closeGracefully() {
    // Stops processBuffer() from taking further requests while the socket is still sending its
    // last bytes.
    m_closing = true;
    // Written data goes out before the FIN (and the TLS close_notify).
    m_socket->disconnectFromHost();
}

} // namespace quorvel::testing::detail
