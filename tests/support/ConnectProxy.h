// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace quorvel::testing {

// An HTTP proxy on 127.0.0.1 that only tunnels: "CONNECT host:port", optionally behind Basic
// authentication. Host names resolve only through its own table, so a client that skips the
// proxy cannot reach a service named there.
class ConnectProxy : public QObject {
    Q_OBJECT
public:
    explicit ConnectProxy(QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    // e.g. "http://127.0.0.1:40123"
    QByteArray url() const;

    // Tunnels to `host` go to 127.0.0.1:`port`.
    void map(const QByteArray &host, quint16 port) { m_hosts.insert(host.toLower(), port); }
    // Asks for these credentials before it opens a tunnel; an empty user asks for none.
    void requireCredentials(const QByteArray &user, const QByteArray &password);

    // "host:port" of every tunnel opened, in order.
    const QList<QByteArray> &tunnels() const { return m_tunnels; }
    // Requests it answered with 407.
    int refusals() const { return m_refusals; }

private:
    void serve(QTcpSocket *client);
    bool handleHead(QTcpSocket *client, const QByteArray &head);

    QTcpServer m_server;
    QHash<QByteArray, quint16> m_hosts;
    QByteArray m_expectedAuthorization; // empty: none needed
    QList<QByteArray> m_tunnels;
    int m_refusals = 0;
};

} // namespace quorvel::testing
