// SPDX-License-Identifier: Apache-2.0
#include "ConnectProxy.h"

#include <QTcpSocket>

namespace quorvel::testing {

// Accepts local connections, reads HTTP heads from each and turns an accepted CONNECT into a
// two-way byte relay to a port on this machine. serve() collects bytes until a head is complete
// and passes it to handleHead(), which refuses it or opens the tunnel. From then on the head
// parser is detached and signal handlers between the two sockets carry the data. Everything runs
// from the event loop, so the thread that owns the proxy has to keep one running.
ConnectProxy::ConnectProxy(QObject *parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            serve(client);
    });
    // No port is given, so the system picks a free one, which port() reports.
    m_server.listen(QHostAddress::LocalHost);
}

QByteArray ConnectProxy::url() const {
    return "http://127.0.0.1:" + QByteArray::number(port());
}

// The whole header value is prepared once and later compared byte for byte: user "u" with password
// "p" gives "Basic dTpw".
void ConnectProxy::requireCredentials(const QByteArray &user, const QByteArray &password) {
    m_expectedAuthorization =
        user.isEmpty() ? QByteArray() : "Basic " + QByteArray(user + ':' + password).toBase64();
}

void ConnectProxy::serve(QTcpSocket *client) {
    auto *pending = new QByteArray;
    // The buffer lives exactly as long as the client socket, which outlasts any single readyRead.
    connect(client, &QObject::destroyed, client, [pending] { delete pending; });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client, pending] {
        // Until a tunnel is open, the client speaks HTTP to the proxy itself.
        pending->append(client->readAll());
        qsizetype end;
        // One read may bring part of a head or several heads, so complete ones are taken off until
        // none is left.
        while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = pending->left(end);
            pending->remove(0, end + 4);
            if (!handleHead(client, head))
                return;
        }
    });
}

// Returns true while the connection still speaks HTTP to the proxy, and false once it is closing
// or has become a tunnel; the caller must then stop parsing.
bool ConnectProxy::handleHead(QTcpSocket *client, const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() < 2 || start.at(0) != "CONNECT") {
        client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        client->disconnectFromHost();
        return false;
    }
    QByteArray authorization;
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    if (!m_expectedAuthorization.isEmpty() && authorization != m_expectedAuthorization) {
        ++m_refusals;
        client->write(
            "HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"test proxy\"\r\nContent-Length: 0\r\n\r\n");
        return true; // the client may ask again on this connection
    }

    const QByteArray target = start.at(1);
    // For "api.test:443" the host is "api.test". The port is recorded with the target but not used
    // to connect; the table supplies the real one.
    const qsizetype colon = target.lastIndexOf(':');
    const QByteArray host = target.left(colon).toLower();
    if (colon < 0 || !m_hosts.contains(host)) {
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return false;
    }
    m_tunnels.append(target);
    client->disconnect(this); // no more HTTP to the proxy on this connection
    auto *upstream = new QTcpSocket(client);
    // Bytes the client sent while the upstream was still connecting stayed in its socket, and are
    // forwarded as soon as the 200 is written.
    connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        upstream->write(client->readAll());
    });
    connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client,
            [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
    upstream->connectToHost(QHostAddress::LocalHost, m_hosts.value(host));
    return false;
}

} // namespace quorvel::testing
