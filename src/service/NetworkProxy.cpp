// SPDX-License-Identifier: Apache-2.0
#include "service/NetworkProxy.h"

#include <QAuthenticator>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>

#include <chrono>

namespace quorvel {

namespace {

// The system's answer comes through libproxy, which answers on a thread of its own: some 80
// microseconds a question, a tenth of a small upload's whole exchange with the service. A batch
// of calls to one host asks once; a changed proxy environment is a different question, and a
// change in the desktop's settings is seen within this time.
constexpr std::chrono::milliseconds kAnswerLifetime{1000};
constexpr qsizetype kMaxAnswers = 32;

struct Answer {
    QNetworkProxy proxy;
    QDeadlineTimer expires;
};

QByteArray proxyEnvironment() {
    QByteArray values;
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        values += qgetenv(name) + '\n';
    return values;
}

QNetworkProxy askSystem(const QUrl &url) {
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

} // namespace

QNetworkProxy proxyFor(const QUrl &url) {
    const QByteArray question = url.scheme().toUtf8() + "://" + url.host().toUtf8() + ':' +
                                QByteArray::number(url.port()) + '\n' + proxyEnvironment();
    static QMutex mutex;
    static QHash<QByteArray, Answer> answers;
    {
        const QMutexLocker lock(&mutex);
        const auto known = answers.constFind(question);
        if (known != answers.cend() && !known->expires.hasExpired())
            return known->proxy;
    }
    const QNetworkProxy proxy = askSystem(url);
    const QMutexLocker lock(&mutex);
    if (answers.size() >= kMaxAnswers)
        answers.clear();
    answers.insert(question, {proxy, QDeadlineTimer(kAnswerLifetime)});
    return proxy;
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
