// SPDX-License-Identifier: Apache-2.0
#include "service/NetworkProxy.h"

#include <QAuthenticator>

namespace quorvel {

QNetworkProxy proxyFor(const QUrl &url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        // The first one that both stacks can speak.
        if (proxy.type() == QNetworkProxy::HttpProxy ||
            proxy.type() == QNetworkProxy::Socks5Proxy || proxy.type() == QNetworkProxy::NoProxy)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QList<QNetworkProxy> SystemProxyFactory::queryProxy(const QNetworkProxyQuery &query) {
    return {proxyFor(query.url())};
}

QByteArray curlProxyUrl(const QNetworkProxy &proxy) {
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = "socks5h"; // the proxy resolves the name, as Qt lets it
        break;
    default:
        return {};
    }
    QByteArray host = proxy.hostName().toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    return scheme + "://" + host + ':' + QByteArray::number(proxy.port());
}

std::optional<ProxyCredentials::Credentials>
ProxyCredentials::credentials(const QNetworkProxy &proxy) const {
    if (!proxy.user().isEmpty())
        return Credentials{proxy.user(), proxy.password()};
    return m_credentials;
}

void ProxyCredentials::setCredentials(const QString &user, const QString &password) {
    m_credentials = Credentials{user, password};
    m_offersSinceAccepted = 0;
}

void ProxyCredentials::noteCallThrough() {
    m_offersSinceAccepted = 0;
}

void ProxyCredentials::authenticate(const QNetworkProxy &proxy, QAuthenticator *authenticator) {
    const std::optional<Credentials> known = credentials(proxy);
    if (!known) {
        requestFromUser(proxy.hostName());
        return;
    }
    // The network manager asks again, with a fresh authenticator, each time the proxy refuses
    // what it was given, and would go on for ever. Refused again and again with no call
    // getting through in between, the credentials count as wrong.
    if (m_offersSinceAccepted >= kMaxOffers)
        return;
    ++m_offersSinceAccepted;
    authenticator->setUser(known->user);
    authenticator->setPassword(known->password);
}

void ProxyCredentials::requestFromUser(const QString &proxyHost) {
    // Credentials the user gave and the proxy refused are not asked for again in this run.
    if (m_asked || m_credentials)
        return;
    m_asked = true;
    emit credentialsNeeded(proxyHost);
}

} // namespace quorvel
