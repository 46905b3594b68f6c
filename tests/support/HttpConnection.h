// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "RecordedRequest.h"
#include "Reply.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QSslSocket;

namespace quorvel::testing::detail {

// One accepted connection of the test server: reads HTTP/1.1 requests one after the other and
// plays each one's Reply, all from the event loop. Requests that arrive while a reply is still
// being played wait in the buffer, which is what keep-alive and pipelining need.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Called with each complete request; returns what to answer.
    using Responder = std::function<Reply(const RecordedRequest &)>;

    HttpConnection(QSslSocket *socket, int id, Responder responder, QObject *parent = nullptr);
    ~HttpConnection() override;

    // Stops all timers and closes the socket at once, flushing what can be flushed.
    void shutDown();

Q_SIGNALS:
    // The socket is gone; the owner may delete this object later.
    void closed();
    // A reply's last byte has been handed to the socket (a reply that closes before its head
    // counts as sent when the close starts); the client may still be reading it.
    void replySent();

private:
    void readIncoming();
    void processBuffer();
    bool takeHead();
    void reject(int status, const char *why);
    void dispatch(RecordedRequest request);
    void play(const Reply &reply);
    void sendNextChunk();
    void finishReply();
    void closeGracefully();

    QSslSocket *m_socket;
    int m_id;
    Responder m_responder;
    QByteArray m_buffer;

    // The request whose head has been read and whose body is still arriving.
    RecordedRequest m_incoming;
    qint64 m_incomingBodyLength = -1;
    bool m_incomingWantsClose = false;
    bool m_headRequest = false;

    bool m_busy = false;
    bool m_processing = false;
    bool m_closing = false;
    bool m_closeAfterReply = false;
    bool m_shutDown = false;

    QByteArray m_pendingBody;
    int m_chunkSize = 0;
    QTimer m_chunkTimer;
};

} // namespace quorvel::testing::detail
