#include "service/APIService.h"
#include "service/MultipartBody.h"

#include <QFileInfo>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace quorvel {

CallHandle APIService::upload(const QString &filePath, const QString &token, const QString &dir,
                              QObject *context, UploadProgressHandler progress,
                              ReplyHandler<QString> completion) {
    // Failures before sending still arrive asynchronously and never report progress.
    const auto failEarly = [context, &completion](ServiceError error) {
        QMetaObject::invokeMethod(
            context,
            [completion = std::move(completion), error = std::move(error)] { completion(error); },
            Qt::QueuedConnection);
        return CallHandle();
    };

    auto url = endpointUrl(u"upload.php"_s);
    if (!url)
        return failEarly(url.error());

    const QByteArray boundary = makeMultipartBoundary();
    auto opened = MultipartBody::open(
        filePath, multipartFrame(boundary, token, dir, QFileInfo(filePath).fileName()));
    if (!opened)
        return failEarly(ServiceError::fileRead(opened.error()));

    // A session of its own per upload. The holder owns it and the body; the session goes first
    // when the holder is deleted, so the reply never outlives the device it reads from.
    auto *holder = new QObject(this);
    auto *network = new QNetworkAccessManager(holder);
    MultipartBody *body = opened->release();
    body->setParent(holder);

    QNetworkRequest request = makeRequest(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=" + boundary));
    // Without both, Qt reads the whole device into memory before it sends a byte.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->totalSize());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply *reply = network->post(request, body);

    struct State {
        QPointer<QObject> context;
        UploadProgressHandler progress;
        ReplyHandler<QString> completion;
        bool startReported = false;

        // 0.1 exactly once, and always before anything else this call reports.
        void reportStart() {
            if (startReported)
                return;
            startReported = true;
            if (context && progress)
                progress(0.1);
        }
    };
    auto state =
        std::make_shared<State>(State{context, std::move(progress), std::move(completion)});

    QMetaObject::invokeMethod(
        holder, [state] { state->reportStart(); }, Qt::QueuedConnection);

    // Tied to the holder: when the service goes away, the holder and its session go with it and
    // nothing is reported; a destroyed context is checked before every report.
    connect(reply, &QNetworkReply::finished, holder, [this, state, holder, reply, body] {
        holder->deleteLater();
        state->reportStart();
        if (!state->context)
            return;
        if (!body->failure().isEmpty()) {
            state->completion(ServiceError::fileRead(body->failure()));
            return;
        }
        // The HTTP status is not examined: an error page is a reply like any other.
        if (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error())) {
            state->completion(transportError(reply));
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (state->progress)
            state->progress(1.0);
        if (state->context)
            decode<QString>(bytes, state->context, state->completion);
    });
    return CallHandle(reply);
}

} // namespace quorvel
