// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "RecordedRequest.h"
#include "Reply.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>

class QSslSocket;

namespace quorvel::testing {

namespace detail {
class HttpConnection;
class Listener;
} // namespace detail

// A scripted HTTP/1.1 server on 127.0.0.1 with a random port, plain or over TLS, for driving
// the real network code in tests. It lives in the test's thread and works from its event loop,
// so a test must let the loop run (QSignalSpy::wait, QTRY_*, waitForRequests) for it to answer.
//
// Each request is answered by the first of: the queue for its path, the general queue, the
// route for its path, the handler, the default reply (404 unless set).
class TestServer : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Http, Https };
    Q_ENUM(Scheme)

    explicit TestServer(Scheme scheme = Scheme::Http, QObject *parent = nullptr);
    // Closes every connection at once; clients waiting on a reply see the connection close.
    ~TestServer() override;

    bool isListening() const;
    // Why the server is not listening; empty when it is.
    QString errorString() const { return m_error; }
    Scheme scheme() const { return m_scheme; }
    quint16 port() const;
    // e.g. "https://127.0.0.1:40123/"
    QUrl baseUrl() const;
    // baseUrl() + "api/"
    QString apiRoot() const;
    // baseUrl() with `pathAndQuery` (relative, e.g. "api/list?dir=%2F") resolved against it.
    QUrl url(const QString &pathAndQuery) const;

    // The certificate every HTTPS server of this process presents, and the PEM file holding
    // it, for QSslConfiguration::addCaCertificates(). Both are generated on first use.
    static QString caCertificatePath();
    static QSslCertificate caCertificate();
    // QSslConfiguration::defaultConfiguration() that also trusts caCertificate().
    static QSslConfiguration trustingSslConfiguration();

    // Answers the next request (the next one for `path`) with `reply`; each reply is used once.
    void enqueue(Reply reply);
    void enqueue(const QByteArray &path, Reply reply);
    // Answers every request for `path` with `reply` (compared with the undecoded path).
    void setRoute(const QByteArray &path, Reply reply);
    void removeRoute(const QByteArray &path);
    void setHandler(std::function<Reply(const RecordedRequest &)> handler);
    void setDefaultReply(Reply reply);

    QList<RecordedRequest> requests() const { return m_requests; }
    // The requests recorded so far, forgetting them.
    QList<RecordedRequest> takeRequests();
    // Runs the event loop until requests() holds at least `count` requests.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // Replies written out whole so far.
    int repliesSent() const { return m_repliesSent; }
    // Connections open right now.
    int openConnectionCount() const;

Q_SIGNALS:
    // A complete request has been recorded; it is requests().last() when the signal is sent.
    void requestReceived();
    // A reply has been written out whole (see HttpConnection::replySent); counted by repliesSent().
    void replySent();

private:
    void accept(QSslSocket *socket);
    Reply respond(const RecordedRequest &request);

    Scheme m_scheme;
    QString m_error;
    detail::Listener *m_listener = nullptr;
    QList<detail::HttpConnection *> m_connections;
    int m_connectionCount = 0;
    int m_repliesSent = 0;

    QQueue<Reply> m_queue;
    QHash<QByteArray, QQueue<Reply>> m_pathQueues;
    QHash<QByteArray, Reply> m_routes;
    std::function<Reply(const RecordedRequest &)> m_handler;
    Reply m_defaultReply = Reply::notFound();
    QList<RecordedRequest> m_requests;
};

} // namespace quorvel::testing
