// SPDX-License-Identifier: Apache-2.0
#include "service/APIService.h"

#include "service/NetworkProxy.h"
#include "service/RedirectRule.h"
#include "service/ServiceLog.h"
#include "service/TransferNetworks.h"
#include "service/UploadTransfer.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkCookieJar>
#include <QNetworkReply>

#include <cstring>

namespace quorvel {

namespace {

APIService *g_shared = nullptr;
constexpr qint64 kReplyReadBuffer = qint64(1024) * 1024;

// Qt writes the whole URL into its error strings; a share token travels in the query.
QString withoutQueries(QString text, const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        if (!url.hasQuery())
            continue;
        const QString clean = url.adjusted(QUrl::RemoveQuery).toString();
        for (const QString &form :
             {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
            text.replace(form, clean);
        for (const QString &query :
             {url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded), url.query()}) {
            if (!query.isEmpty())
                text.replace(query, QStringLiteral("…"));
        }
    }
    return text;
}

} // namespace

bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // Qt turns 4xx and 5xx statuses into these codes, though the body arrived whole.
    const int code = int(error);
    return (code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError) ||
           (code >= 401 && code <= 499);
}

bool isHttpStatusError(const QNetworkReply *reply) {
    // Qt reports more than statuses with its 2xx/4xx codes (299 also stands for a body that would
    // not decompress): only a status that really arrived makes the body the service's reply.
    return reply->error() != QNetworkReply::NoError &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
}

ServiceError transportError(const QNetworkReply *reply) {
    if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        return ServiceError::transport(
            reply->error(),
            markedText("ServiceError", "The proxy asks for a user name and password, and refused "
                                       "the ones given, if any."));
    return ServiceError::transport(
        reply->error(),
        withoutQueries(reply->errorString(), {reply->request().url(), reply->url()}));
}

APIService::APIService(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_proxyCredentials(new ProxyCredentials(this)) {
    if (!m_config.proxyUser.isEmpty()) {
        const qsizetype colon = m_config.proxyUser.indexOf(u':');
        m_proxyCredentials->setCredentials(m_config.proxyUser.left(colon),
                                           colon < 0 ? QString()
                                                     : m_config.proxyUser.mid(colon + 1));
    }
    configureNetwork(m_network);
    // Cookies the service sets are kept for the run, as a browser would; nothing reads them.
    // One jar for every manager, so a download sends what an envelope call was given.
    m_transferNetworks = std::make_unique<TransferNetworks>(
        kTransferNetworks, [this](QNetworkAccessManager &network) {
            configureNetwork(network);
            QNetworkCookieJar *jar = m_network.cookieJar();
            network.setCookieJar(jar);
            jar->setParent(&m_network); // the jar stays the envelope manager's
        });
}

void APIService::configureNetwork(QNetworkAccessManager &network) {
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // The same proxy choice as the upload's, whatever the process-wide Qt setting.
    network.setProxyFactory(new SystemProxyFactory);
    connect(&network, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                m_proxyCredentials->authenticate(proxy, authenticator);
            });
    connect(&network, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        if (reply->error() != QNetworkReply::ProxyAuthenticationRequiredError &&
            reply->error() != QNetworkReply::OperationCanceledError)
            m_proxyCredentials->noteCallThrough();
    });
}

QString APIService::caCertificatesFile() const {
    QString system = UploadTransfer::systemCaBundle();
    if (!system.isEmpty() && m_config.extraCaCertificates.isEmpty())
        return system;
    if (!m_caFile) {
        m_caFile = std::make_unique<QTemporaryFile>();
        // The bundle's bytes as they are: parsing the system's certificates takes far longer.
        QByteArray pem;
        if (QFile bundle(system); !system.isEmpty() && bundle.open(QIODevice::ReadOnly))
            pem = bundle.readAll() + '\n';
        else
            for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates())
                pem += certificate.toPem();
        for (const QSslCertificate &certificate : m_config.extraCaCertificates)
            pem += certificate.toPem();
        // Without the file, https uploads fail their certificate check: nothing is trusted.
        if (!m_caFile->open() || m_caFile->write(pem) != pem.size() || !m_caFile->flush())
            qCWarning(lcService, "Cannot write the certificate file for uploads: %s",
                      qPrintable(m_caFile->errorString()));
    }
    return m_caFile->fileName();
}

APIService::~APIService() {
    // Uploads still running end with their thread, before anything they report to is gone.
    if (m_uploadThread) {
        m_uploadThread->quit();
        m_uploadThread->wait();
    }
}

APIService *APIService::shared() {
    if (!g_shared) {
        auto loaded = ServiceConfig::load(QCoreApplication::arguments(),
                                          QProcessEnvironment::systemEnvironment());
        // An unusable configuration still gives a service; every call then fails with a bad
        // URL, which the caller reports.
        ServiceConfig config = loaded ? *loaded : ServiceConfig{};
        if (!loaded)
            config.apiRoot.clear();
        g_shared = new APIService(std::move(config), QCoreApplication::instance());
    }
    return g_shared;
}

void APIService::setShared(APIService *service) {
    g_shared = service;
}

Expected<QUrl, ServiceError> APIService::endpointUrl(const QString &endpoint) const {
    const QUrl url(m_config.apiRoot + endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return ServiceError::badUrl(
            markedText("ServiceError", "The service address is not a valid URL."));
    if (!isAllowedServiceUrl(url))
        return ServiceError::badUrl(markedText(
            "ServiceError", "The service address must be https, or http to this machine."));
    return url;
}

const QSslConfiguration &APIService::sslConfiguration() const {
    std::call_once(m_sslBuilt, [this] {
        m_ssl = QSslConfiguration::defaultConfiguration();
        if (!m_config.extraCaCertificates.isEmpty())
            m_ssl->addCaCertificates(m_config.extraCaCertificates);
    });
    return *m_ssl;
}

QNetworkRequest APIService::makeRequest(const QUrl &url, std::chrono::milliseconds timeout) const {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setSslConfiguration(sslConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    return request;
}

CallHandle APIService::postForm(const QString &endpoint, const Params &params, QObject *context,
                                BodyHandler completion) {
    auto url = endpointUrl(endpoint);
    if (!url) {
        // Still asynchronous, so callers see one order of events whatever fails.
        QMetaObject::invokeMethod(
            context,
            [completion = std::move(completion), error = url.error()] { completion(error); },
            Qt::QueuedConnection);
        return {};
    }
    QNetworkRequest request = makeRequest(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.post(request, formEncode(params));
    // The network thread stops reading once this much waits unread, so what the reply holds
    // beyond the collected body stays small. Qt 6.4 hands a limit set on a new POST reply to its
    // HTTP thread only when it is set again after Qt has taken the request up, from a call
    // queued behind Qt's own; without that it buffers the body as fast as the server sends.
    reply->setReadBufferSize(kReplyReadBuffer);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReplyReadBuffer); }, Qt::QueuedConnection);
    // An envelope is read whole, so its size is capped: a reply past the cap is refused as
    // soon as it announces or reaches that size, before it fills the memory.
    // The body is kept as the pieces it came in and joined once at the end, each piece freed
    // as soon as it is copied: a growing buffer would hold its old and new copies at once.
    struct Collected {
        QList<QByteArray> pieces;
        qint64 size = 0;
        bool tooLarge = false;

        void take(QNetworkReply *reply) {
            // Sized exactly: readAll() leaves room to spare in every piece.
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                return;
            QByteArray piece(available, Qt::Uninitialized);
            const qint64 got = reply->read(piece.data(), available);
            if (got <= 0)
                return;
            piece.truncate(got);
            size += got;
            pieces.append(std::move(piece));
        }
        QByteArray join() {
            if (pieces.size() == 1)
                return std::exchange(pieces.first(), {});
            QByteArray whole(size, Qt::Uninitialized);
            char *at = whole.data();
            for (QByteArray &piece : pieces) {
                std::memcpy(at, piece.constData(), size_t(piece.size()));
                at += piece.size();
                piece = QByteArray();
            }
            pieces.clear();
            return whole;
        }
    };
    auto collected = std::make_shared<Collected>();
    const qint64 cap = m_config.maxReplySize;
    const auto refuse = [reply, collected] {
        collected->tooLarge = true;
        collected->pieces.clear();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, refuse] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > cap)
            refuse();
    });
    connect(reply, &QIODevice::readyRead, reply, [reply, collected, cap, refuse] {
        if (collected->tooLarge)
            return;
        if (collected->size + reply->bytesAvailable() > cap)
            return refuse();
        collected->take(reply);
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, context,
            [reply, collected, cap, completion = std::move(completion)] {
                if (collected->tooLarge) {
                    completion(ServiceError::transport(
                        QNetworkReply::ProtocolFailure,
                        markedText("ServiceError",
                                   "The service's reply is larger than the %1 MB allowed.")
                            .arg(QString::number(cap / (qint64(1024) * 1024)))));
                    return;
                }
                // The HTTP status is not examined: an error page is a body like any other.
                if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply)) {
                    completion(transportError(reply));
                    return;
                }
                collected->take(reply);
                completion(collected->join());
            });
    return CallHandle(reply);
}

CallHandle APIService::dirList(const QString &token, QObject *context,
                               ReplyHandler<DirectoryStructure> completion) {
    return request<DirectoryStructure>(QStringLiteral("dirList.php"),
                                       {{QStringLiteral("token"), token}}, context,
                                       std::move(completion));
}

CallHandle APIService::renewToken(const QString &token, QObject *context,
                                  ReplyHandler<QString> completion) {
    return request<QString>(QStringLiteral("renewToken.php"), {{QStringLiteral("token"), token}},
                            context, std::move(completion));
}

CallHandle APIService::chmod(const QString &token, const QString &dir, const QString &filename,
                             bool share, QObject *context, ReplyHandler<QString> completion) {
    return request<QString>(
        QStringLiteral("chmod.php"),
        {{QStringLiteral("token"), token},
         {QStringLiteral("dir"), dir},
         {QStringLiteral("filename"), filename},
         {QStringLiteral("share"), share ? QStringLiteral("true") : QStringLiteral("false")}},
        context, std::move(completion));
}

} // namespace quorvel
