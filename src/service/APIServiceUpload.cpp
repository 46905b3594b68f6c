// SPDX-License-Identifier: Apache-2.0
#include "service/APIService.h"
#include "service/MultipartBody.h"
#include "service/NetworkProxy.h"
#include "service/UploadTransfer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// The caller's side of one upload, on the caller's thread: it holds what the caller asked to be
// told, and the connection that runs on the upload thread until that connection reports.
class UploadCall : public OwnCall {
public:
    // Body progress is reported at most this often, however fast the link.
    static constexpr qint64 kReportIntervalMs = 100;
    // What the connection's thread lets through to this one, at most.
    static constexpr qint64 kGateIntervalMs = 20;
    // Below 1.0, which only the reply may report.
    static constexpr double kMaxSendingFraction = 0.99;

    UploadCall(QObject *parent, UploadTransfer *connection, QObject *context,
               UploadProgressHandler progress, ReplyHandler<QString> completion, qint64 bodySize)
        : OwnCall(parent)
        , m_connection(connection)
        , m_context(context)
        , m_progress(std::move(progress))
        , m_completion(std::move(completion))
        , m_bodySize(bodySize) {
        // A report that comes too soon is held, and the latest held one goes out when its
        // turn comes, so the bar also moves for a body that went out in one burst.
        m_flush.setSingleShot(true);
        connect(&m_flush, &QTimer::timeout, this, [this] { deliver(); });
    }

    bool isRunning() const override { return m_connection != nullptr; }
    void cancel() override {
        // The connection is only deleted after it has reported here, so it is alive.
        if (m_connection)
            m_connection->requestAbort();
    }

    // 0.1 exactly once, and always before anything else this call reports: it is queued here
    // before the connection starts, so whatever the connection queues comes after it.
    void begin() { reportStart(); }

    void connectionFinished(const APIService &service) {
        m_flush.stop();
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
            m_progress(1.0, m_bodySize, m_bodySize);
        // The HTTP status is not examined: an error page is a reply like any other.
        if (m_context)
            service.decode<QString>(*result, m_context, m_completion);
    }

    // Called on this call's thread, already thinned out on the connection's thread.
    void bodyTaken(qint64 sent, qint64 total) {
        if (!m_connection || !m_context || !m_progress || total <= 0)
            return;
        m_heldSent = sent;
        m_heldTotal = total;
        const qint64 since = m_lastReport.elapsed();
        if (since >= kReportIntervalMs)
            deliver();
        else if (!m_flush.isActive())
            m_flush.start(int(kReportIntervalMs - since));
    }

private:
    void deliver() {
        if (!m_connection || !m_context || !m_progress || m_heldTotal <= 0)
            return;
        const double fraction =
            std::min(double(m_heldSent) / double(m_heldTotal), kMaxSendingFraction);
        if (fraction <= m_lastFraction)
            return;
        m_lastFraction = fraction;
        m_lastReport.start();
        // In the file's bytes, which is what the user knows; the form's framing is left out.
        const auto fileBytes =
            qint64(double(m_heldSent) * double(m_bodySize) / double(m_heldTotal));
        m_progress(fraction, std::min(fileBytes, m_bodySize), m_bodySize);
    }

    void reportStart() {
        if (m_startReported)
            return;
        m_startReported = true;
        m_lastReport.start();
        if (m_context && m_progress)
            m_progress(0.1, 0, m_bodySize);
    }

    UploadTransfer *m_connection;
    QPointer<QObject> m_context;
    UploadProgressHandler m_progress;
    ReplyHandler<QString> m_completion;
    qint64 m_bodySize = 0;
    double m_lastFraction = 0.1;
    qint64 m_heldSent = 0;
    qint64 m_heldTotal = 0;
    QElapsedTimer m_lastReport;
    QTimer m_flush{this};
    bool m_startReported = false;
};

// Lets through one body report per interval, on the connection's thread, so that a fast link
// never floods the caller's event queue.
struct ProgressGate {
    QElapsedTimer clock;
    ProgressGate() { clock.start(); }
    // The last piece always passes, so the held report on the other side is the final one.
    bool open(qint64 intervalMs, bool last) {
        if (!last && clock.elapsed() < intervalMs)
            return false;
        clock.start();
        return true;
    }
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
    const qint64 bodySize = QFileInfo(filePath).size();
    UploadTransfer *connection = prepared->release();
    connection->moveToThread(uploadThread());
    // When the service goes away its upload thread ends, taking every connection with it.
    connect(m_uploadThread, &QThread::finished, connection, &QObject::deleteLater);

    // Parented to the service: when the service goes away, nothing more is reported.
    auto *call = new UploadCall(this, connection, context, std::move(progress),
                                std::move(completion), bodySize);
    connect(connection, &UploadTransfer::finished, call,
            [this, call] { call->connectionFinished(*this); });
    // The gate runs where the connection reports; only what passes it is queued to the call.
    // The call outlives every report: it goes only after the connection has finished, and the
    // upload thread is stopped before the service deletes its calls.
    connect(
        connection, &UploadTransfer::bodyProgress, connection,
        [call, gate = std::make_shared<ProgressGate>()](qint64 sent, qint64 total) {
            if (!gate->open(UploadCall::kGateIntervalMs, sent >= total))
                return;
            QMetaObject::invokeMethod(
                call, [call, sent, total] { call->bodyTaken(sent, total); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(
        call, [call] { call->begin(); }, Qt::QueuedConnection);
    // Straight to the upload thread, not by way of this thread's next turn: the exchange of a
    // small file is over in about a millisecond, and every wait on the way shows in a batch.
    QMetaObject::invokeMethod(connection, &UploadTransfer::start, Qt::QueuedConnection);
    return CallHandle(call);
}

} // namespace quorvel
