#include "service/APIService.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace quorvel {

namespace {

APIService *g_shared = nullptr;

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
    return ServiceError::transport(
        reply->error(),
        withoutQueries(reply->errorString(), {reply->request().url(), reply->url()}));
}

APIService::APIService(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_ssl(QSslConfiguration::defaultConfiguration()) {
    if (!m_config.extraCaCertificates.isEmpty())
        m_ssl.addCaCertificates(m_config.extraCaCertificates);
    // Cookies the service sets are kept for the run, as a browser would; nothing reads them.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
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
        return ServiceError::badUrl(QStringLiteral("The service address is not a valid URL."));
    if (!isAllowedServiceUrl(url))
        return ServiceError::badUrl(
            QStringLiteral("The service address must be https, or http to this machine."));
    return url;
}

QNetworkRequest APIService::makeRequest(const QUrl &url, std::chrono::milliseconds timeout) const {
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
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
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, context, [reply, completion = std::move(completion)] {
        // The HTTP status is not examined: an error page is a body like any other.
        if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply)) {
            completion(transportError(reply));
            return;
        }
        completion(reply->readAll());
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
