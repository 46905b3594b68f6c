// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QAuthenticator;

namespace quorvel {

// The proxy every request of the client takes for `url`: the system's configuration as Qt reads
// it (http_proxy, https_proxy, no_proxy and the desktop's settings through libproxy). NoProxy
// when the request goes direct.
QNetworkProxy proxyFor(const QUrl &url);

// The same choice for the network manager, so envelope calls, downloads and the name lookup
// take the proxy the upload takes.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

// The curl form of a proxy ("http://host:port", "socks5h://host:port"); empty for none.
QByteArray curlProxyUrl(const QNetworkProxy &proxy);

// The user name and password for the proxy, held for the run and never written anywhere.
// A proxy URL that carries its own credentials (http://user:pass@host:port) wins over them.
class ProxyCredentials : public QObject {
    Q_OBJECT

public:
    struct Credentials {
        QString user;
        QString password;
    };

    using QObject::QObject;

    std::optional<Credentials> credentials(const QNetworkProxy &proxy) const;
    void setCredentials(const QString &user, const QString &password);

    // Fills the network manager's authenticator for `proxy`. Credentials that the proxy has
    // already refused are not offered again, so the request fails instead of asking forever.
    void authenticate(const QNetworkProxy &proxy, QAuthenticator *authenticator);

    // A call got through (the proxy, if any, let it pass).
    void noteCallThrough();

    // A request met a proxy that wants credentials the client does not have: asks the user
    // once per run.
    void requestFromUser(const QString &proxyHost);

signals:
    // The front end asks the user and answers with setCredentials().
    void credentialsNeeded(const QString &proxyHost);

private:
    // Enough for the connections opened at once before any gets through to ask once each: up to
    // six of the envelope calls' manager and one for each of the downloads' four.
    static constexpr int kMaxOffers = 16;

    std::optional<Credentials> m_credentials;
    int m_offersSinceAccepted = 0;
    bool m_asked = false;
};

} // namespace quorvel
