#pragma once

#include "model/Expected.h"
#include "service/HttpReplyReader.h"
#include "service/ServiceError.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QAbstractSocket;

namespace quorvel {

// One POST whose body streams from a device, over a connection of its own: HTTP/1.1 over TCP,
// or over TLS for https. The body goes out in large pieces straight from the device to the
// socket, so a large file moves at the speed of the link rather than of a hand-over between
// threads.
//
// It lives in whatever thread it is moved to; start() and abort() are called there and
// finished() is emitted there, once. After finished(), result() holds the reply body whatever
// its HTTP status, or why the exchange failed.
class UploadConnection : public QObject {
    Q_OBJECT

public:
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // Host, Content-Length and Connection aside
        QSslConfiguration ssl;
        std::chrono::milliseconds idleTimeout{60000};
    };

    // `body` must have `bodySize` bytes to read; if it fails or ends early, the exchange fails
    // as a file read with the device's error string.
    UploadConnection(Request request, std::unique_ptr<QIODevice> body, qint64 bodySize);
    ~UploadConnection() override;

    void start();
    // Ends the exchange as cancelled, unless it has already finished.
    void abort();

    bool isFinished() const { return m_finished; }
    const Expected<QByteArray, ServiceError> &result() const { return m_result; }

signals:
    // How much of the body has been handed to the connection, now and then as it goes.
    void bodyProgress(qint64 sent, qint64 total);
    void finished();

private:
    QByteArray requestHead() const;
    void sendBody();
    qint64 queuedBytes() const;
    void readReply();
    void connectionEnded();
    // The connection has closed: what has arrived is the whole reply, or the exchange failed.
    void replyEnded();
    void socketFailed();
    void restartIdleTimer();
    void succeed();
    void fail(ServiceError error);
    void finish(Expected<QByteArray, ServiceError> result);

    Request m_request;
    std::unique_ptr<QIODevice> m_body;
    qint64 m_bodySize = 0;
    qint64 m_bodySent = 0;
    QPointer<QAbstractSocket> m_socket;
    HttpReplyReader m_reply;
    QTimer m_idle{this}; // a child, so that it moves to the connection's thread with it
    bool m_finished = false;
    Expected<QByteArray, ServiceError> m_result{QByteArray()};
};

} // namespace quorvel
