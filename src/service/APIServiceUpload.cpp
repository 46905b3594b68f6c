#include "service/APIService.h"
#include "service/MultipartBody.h"
#include "service/NetworkProxy.h"
#include "service/UploadTransfer.h"

#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QThread>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// The caller's side of one upload, on the caller's thread: it holds what the caller asked to be
// told, and the connection that runs on the upload thread until that connection reports.
class UploadCall : public OwnCall {
public:
    UploadCall(QObject *parent, UploadTransfer *connection, QObject *context,
               UploadProgressHandler progress, ReplyHandler<QString> completion)
        : OwnCall(parent)
        , m_connection(connection)
        , m_context(context)
        , m_progress(std::move(progress))
        , m_completion(std::move(completion)) {}

    bool isRunning() const override { return m_connection != nullptr; }
    void cancel() override {
        // The connection is only deleted after it has reported here, so it is alive.
        if (m_connection)
            QMetaObject::invokeMethod(m_connection, &UploadTransfer::abort, Qt::QueuedConnection);
    }

    // 0.1 exactly once, and always before anything else this call reports; the body is read
    // only after it.
    void begin() {
        reportStart();
        if (m_connection)
            QMetaObject::invokeMethod(m_connection, &UploadTransfer::start, Qt::QueuedConnection);
    }

    void connectionFinished(const APIService &service) {
        const Expected<QByteArray, ServiceError> result = m_connection->result();
        m_connection->deleteLater();
        m_connection = nullptr;
        deleteLater();
        reportStart();
        if (!m_context)
            return;
        if (!result) {
            if (result.error().networkError == QNetworkReply::ProxyAuthenticationRequiredError)
                service.proxyCredentials()->requestFromUser(QString());
            m_completion(result.error());
            return;
        }
        if (m_progress)
            m_progress(1.0);
        // The HTTP status is not examined: an error page is a reply like any other.
        if (m_context)
            service.decode<QString>(*result, m_context, m_completion);
    }

private:
    void reportStart() {
        if (m_startReported)
            return;
        m_startReported = true;
        if (m_context && m_progress)
            m_progress(0.1);
    }

    UploadTransfer *m_connection;
    QPointer<QObject> m_context;
    UploadProgressHandler m_progress;
    ReplyHandler<QString> m_completion;
    bool m_startReported = false;
};

} // namespace

QThread *APIService::uploadThread() {
    if (!m_uploadThread) {
        m_uploadThread = new QThread(this);
        m_uploadThread->setObjectName(u"quorvel-uploads"_s);
        m_uploadThread->start();
    }
    return m_uploadThread;
}

Expected<std::unique_ptr<UploadTransfer>, ServiceError>
APIService::prepareUpload(const QString &filePath, const QString &token, const QString &dir,
                          const QString &remoteName) const {
    auto url = endpointUrl(u"upload.php"_s);
    if (!url)
        return url.error();

    const QByteArray boundary = makeMultipartBoundary();
    const QString name = remoteName.isEmpty() ? QFileInfo(filePath).fileName() : remoteName;
    auto opened = MultipartBody::open(filePath, multipartFrame(boundary, token, dir, name));
    if (!opened)
        return ServiceError::fileRead(opened.error());
    std::unique_ptr<MultipartBody> body = std::move(*opened);
    const qint64 bodySize = body->totalSize();

    UploadTransfer::Request request;
    request.url = *url;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                       {"User-Agent", "Mozilla/5.0"}};
    // The cookies the service set on earlier calls, as every other call sends them.
    if (QNetworkCookieJar *jar = m_network.cookieJar()) {
        QByteArray cookies;
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(*url))
            cookies += (cookies.isEmpty() ? "" : "; ") +
                       cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookies.isEmpty())
            request.headers.append({"Cookie", cookies});
    }
    request.caCertificatesFile = caCertificatesFile();
    request.idleTimeout = kRequestTimeout;
    request.proxy = proxyFor(*url);
    if (request.proxy.type() != QNetworkProxy::NoProxy) {
        if (const auto credentials = m_proxyCredentials->credentials(request.proxy)) {
            request.proxyUser = credentials->user;
            request.proxyPassword = credentials->password;
        }
    }
    request.maxReplySize = m_config.maxReplySize;
    return std::make_unique<UploadTransfer>(std::move(request), std::move(body), bodySize);
}

CallHandle APIService::upload(const QString &filePath, const QString &token, const QString &dir,
                              QObject *context, UploadProgressHandler progress,
                              ReplyHandler<QString> completion, const QString &remoteName) {
    // Failures before sending still arrive asynchronously and never report progress.
    const auto failEarly = [context, &completion](ServiceError error) {
        QMetaObject::invokeMethod(
            context,
            [completion = std::move(completion), error = std::move(error)] { completion(error); },
            Qt::QueuedConnection);
        return CallHandle();
    };

    auto prepared = prepareUpload(filePath, token, dir, remoteName);
    if (!prepared)
        return failEarly(prepared.error());
    // On the upload thread, so that moving a large file never holds up the caller's thread.
    UploadTransfer *connection = prepared->release();
    connection->moveToThread(uploadThread());
    // When the service goes away its upload thread ends, taking every connection with it.
    connect(m_uploadThread, &QThread::finished, connection, &QObject::deleteLater);

    // Parented to the service: when the service goes away, nothing more is reported.
    auto *call =
        new UploadCall(this, connection, context, std::move(progress), std::move(completion));
    connect(connection, &UploadTransfer::finished, call,
            [this, call] { call->connectionFinished(*this); });
    QMetaObject::invokeMethod(
        call, [call] { call->begin(); }, Qt::QueuedConnection);
    return CallHandle(call);
}

} // namespace quorvel
