// SPDX-License-Identifier: Apache-2.0
// Raw file downloads and the shared-file name lookup.
//
// A download's state lives in a job shared by the reply's connections, so it goes with the reply.
// When the caller's context goes away, a download into memory is aborted (nobody wants the
// bytes), but a download into a file runs to its end and is committed: a transfer cannot be
// cancelled by closing the list that shows it.
#include "service/APIService.h"
#include "service/DownloadSink.h"
#include "service/ReplyPipeline.h"
#include "service/SharedFileName.h"
#include "service/TransferNetworks.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QStringDecoder>

#include <vector>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Bounds what Qt buffers ahead of us, so a download of any size takes the same memory.
constexpr qint64 kReadBufferSize = qint64(2) << 20;
// A body of at most this announced length lands in one buffer that Qt's network thread fills in
// place and that this thread reads from, instead of travelling as a piece between the threads
// for every 4 KiB that TLS hands over. The memory is the same bound as the read buffer's.
constexpr qint64 kWholeBodyBufferSize = kReadBufferSize;
constexpr qint64 kCopyChunk = qint64(1) << 20;
// The name lookup needs the headers only; a large body must not be fetched in the background.
constexpr qint64 kHeadersOnlyReadBufferSize = 16 << 10;
constexpr std::chrono::milliseconds kHeadersOnlyTimeout{5000};
constexpr qint64 kReportIntervalMs = 100;
// Enough of a refusal's body to read the service's own words from it.
constexpr qsizetype kRefusalBodyLimit = 64 << 10;

// Runs `call` on the context's thread, unless the context is gone.
template <typename F> void deliver(const QPointer<QObject> &context, F call) {
    if (context)
        QMetaObject::invokeMethod(context.data(), std::move(call), Qt::AutoConnection);
}

template <typename Handler, typename Value>
void deliverLater(QObject *context, Handler completion, Value value) {
    // Still asynchronous, so callers see one order of events whatever fails.
    QMetaObject::invokeMethod(
        context,
        [completion = std::move(completion), value = std::move(value)] { completion(value); },
        Qt::QueuedConnection);
}

// Downloads ask for the bytes as stored: Qt inflates a compressed body without checking that its
// stream ended, so a cut reply could pass as a whole file. Asked this way, Qt hands over a
// compressed body as it came, so a reply compressed anyway is refused (see takeHeaders()).
void askForIdentity(QNetworkRequest &request) {
    request.setRawHeader("Accept-Encoding", "identity");
}

QNetworkRequest downloadRequest(QNetworkRequest request) {
    askForIdentity(request);
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, kWholeBodyBufferSize);
    return request;
}

int httpStatusOf(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A refusal in the service's words when its body is a readable envelope with a message,
// else in the status's.
ServiceError refusal(const QNetworkReply *reply, const QByteArray &body, int offset) {
    const int status = httpStatusOf(reply);
    auto envelope = decodeWholeReply<QString>(body, offset);
    if (envelope && envelope->errMsg && !envelope->errMsg->trimmed().isEmpty())
        return ServiceError::httpStatusError(status, reply->error(), *envelope->errMsg);
    const QString reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    const QString code =
        reason.isEmpty() ? QString::number(status) : u"%1 %2"_s.arg(status).arg(reason);
    return ServiceError::httpStatusError(
        status, reply->error(),
        markedText("ServiceError", "The service refused the download (HTTP %1).").arg(code));
}

struct DownloadJob {
    DownloadJob(std::shared_ptr<DownloadDestination> destination, int scrambleOffset)
        : sink(std::move(destination))
        , offset(scrambleOffset) {}

    std::shared_ptr<DownloadDestination> sink;
    int offset;
    QPointer<QObject> context;
    DownloadProgressHandler progress;
    DownloadHandler completion;

    QElapsedTimer sinceReport;
    qint64 expected = -1;
    qint64 received = 0;
    // Set before we abort the reply ourselves, so the abort is not taken for a cancellation.
    std::optional<ServiceError> failure;
    bool settled = false;
    std::vector<char> buffer;
    int status = 0;
    // An error status: the body is the service's refusal, kept (bounded) to read its message.
    bool refused = false;
    QByteArray refusalBody;

    void takeHeaders(QNetworkReply *reply) {
        status = httpStatusOf(reply);
        refused = status >= 400;
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        expected = ok ? length : -1;
        // Its bytes would be the compressed stream, not the file; whether a cut one is whole, or
        // what it inflates to, is not ours to find out.
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (!refused && !coding.isEmpty() && coding != "identity" && !failure)
            failure = ServiceError::transport(
                QNetworkReply::ProtocolFailure,
                markedText("ServiceError", "The service sent the file with the content coding "
                                           "\"%1\" it was not asked for.")
                    .arg(QString::fromLatin1(coding.left(64))));
        if (!refused)
            sink->reserve(expected);
        sinceReport.start();
    }

    // Moves what Qt has buffered into the sink; false when the sink refused it.
    bool drain(QNetworkReply *reply) {
        if (!sinceReport.isValid())
            takeHeaders(reply);
        if (failure)
            return false;
        if (buffer.empty())
            buffer.resize(size_t(kCopyChunk));
        while (reply->bytesAvailable() > 0) {
            const qint64 n = reply->read(buffer.data(), qint64(buffer.size()));
            if (n <= 0)
                break;
            if (refused) {
                if (refusalBody.size() < kRefusalBodyLimit)
                    refusalBody.append(buffer.data(), qsizetype(n));
                continue;
            }
            if (!sink->write(buffer.data(), n)) {
                failure = ServiceError::fileWrite(sink->error());
                return false;
            }
            received += n;
            if (sinceReport.elapsed() > kReportIntervalMs) {
                report(expected > 0 ? double(received) / double(expected) : 0.0);
                sinceReport.restart();
            }
        }
        return true;
    }

    void report(double fraction) {
        if (progress)
            deliver(context, [progress = progress, fraction, bytes = received] {
                progress(fraction, bytes);
            });
    }

    void finish(QNetworkReply *reply) {
        if (settled)
            return;
        settled = true;
        if (!failure) {
            // An error page is never the file. Any other error of Qt's, whatever number it
            // shares with a status, is the transport's.
            if (const int arrived = httpStatusOf(reply); arrived != 0)
                status = arrived;
            if (status >= 400) {
                refused = true;
                drain(reply);
                failure = refusal(reply, refusalBody, offset);
            } else if (reply->error() != QNetworkReply::NoError) {
                failure = transportError(reply);
                failure->httpStatus = status;
            } else {
                drain(reply);
            }
        }
        if (!failure && expected > 0 && received < expected)
            failure = ServiceError::transport(
                QNetworkReply::RemoteHostClosedError,
                markedText("ServiceError", "The connection closed after %1 of %2 bytes.")
                    .arg(QString::number(received), QString::number(expected)));
        if (!failure && !sink->commit())
            failure = ServiceError::fileWrite(sink->error());
        if (failure) {
            sink->discard();
            deliver(context, [completion = completion, error = *failure] { completion(error); });
            return;
        }
        report(1.0);
        auto *memory = dynamic_cast<DownloadSink *>(sink.get());
        QByteArray body = memory ? memory->takeBody() : QByteArray();
        deliver(context, [completion = completion,
                          result = DownloadResult{std::move(body), status}]() mutable {
            completion(std::move(result));
        });
    }
};

// Qt 6.4 does not pass a limit set on a new POST reply on to its HTTP thread (it takes the
// request up in a later turn), which then buffers the whole body as fast as the server sends it.
// Set again from a call queued behind Qt's own, the limit is in place before the request goes
// out. GET replies keep it either way.
void limitReadBuffer(QNetworkReply *reply, qint64 size) {
    reply->setReadBufferSize(size);
    QMetaObject::invokeMethod(
        reply, [reply, size] { reply->setReadBufferSize(size); }, Qt::QueuedConnection);
}

QString headerText(const QByteArray &value) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(value);
    return utf8.hasError() ? QString::fromLatin1(value) : text;
}

bool isRedirectHop(const QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
           reply->hasRawHeader("Location");
}

QString nameFromHeaders(const QNetworkReply *reply) {
    // Qt offers no suggested name of its own. The last path segment counts only when a redirect
    // led to it: the one we asked for is the endpoint script, never the file's name.
    std::optional<QString> suggested;
    const QUrl finalUrl = reply->url();
    if (finalUrl.path() != reply->request().url().path())
        suggested = finalUrl.fileName(QUrl::FullyDecoded);
    std::optional<QString> disposition;
    if (reply->hasRawHeader("Content-Disposition"))
        disposition = headerText(reply->rawHeader("Content-Disposition"));
    const QString contentType = headerText(reply->rawHeader("Content-Type"));
    const QString mimeType = contentType.section(u';', 0, 0).trimmed();
    return sharedFileName(suggested, disposition, mimeType);
}

} // namespace

CallHandle APIService::performDownload(const QString &endpoint, const QString &method,
                                       const Params &params, const QString &destinationPath,
                                       QObject *context, DownloadProgressHandler progress,
                                       DownloadHandler completion) {
    return performDownloadInto(endpoint, method, params,
                               std::make_shared<DownloadSink>(destinationPath), context,
                               std::move(progress), std::move(completion));
}

CallHandle APIService::performDownloadInto(const QString &endpoint, const QString &method,
                                           const Params &params,
                                           std::shared_ptr<DownloadDestination> destination,
                                           QObject *context, DownloadProgressHandler progress,
                                           DownloadHandler completion) {
    auto url = endpointUrl(endpoint);
    if (!url) {
        deliverLater(context, std::move(completion), url.error());
        return {};
    }
    auto job = std::make_shared<DownloadJob>(std::move(destination), m_config.scrambleOffset);
    // An unwritable destination fails before the service is asked for anything.
    if (!job->sink->open()) {
        deliverLater(context, std::move(completion), ServiceError::fileWrite(job->sink->error()));
        return {};
    }
    job->context = context;
    job->progress = std::move(progress);
    job->completion = std::move(completion);

    QNetworkReply *reply = nullptr;
    if (method == u"GET") {
        QUrl withQuery = *url;
        if (!params.isEmpty())
            withQuery.setQuery(formQuery(params), QUrl::StrictMode);
        if (!withQuery.isValid()) {
            deliverLater(context, std::move(job->completion),
                         ServiceError::badUrl(markedText(
                             "ServiceError", "The download address is not a valid URL.")));
            return {};
        }
        const QNetworkRequest request = downloadRequest(makeRequest(withQuery));
        reply = m_transferNetworks->send(
            [&request](QNetworkAccessManager &network) { return network.get(request); });
    } else {
        QNetworkRequest request = downloadRequest(makeRequest(*url));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_transferNetworks->send(
            [&request, body = formEncode(params)](QNetworkAccessManager &network) {
                return network.post(request, body);
            });
    }
    limitReadBuffer(reply, kReadBufferSize);

    connect(reply, &QNetworkReply::metaDataChanged, reply, [job, reply] {
        if (isRedirectHop(reply))
            return;
        job->takeHeaders(reply);
        // Not from inside the signal: Qt may still be reporting the headers it came with.
        if (job->failure)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    connect(reply, &QIODevice::readyRead, reply, [job, reply] {
        if (job->failure || job->settled)
            return;
        if (!job->drain(reply))
            reply->abort(); // finish() reports the sink's error, not a cancellation
    });
    connect(reply, &QNetworkReply::finished, reply, [job, reply] { job->finish(reply); });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (!job->sink->isFile())
        connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
    return CallHandle(reply);
}

CallHandle APIService::downloadFile(const Params &params, const QString &destinationPath,
                                    QObject *context, DownloadProgressHandler progress,
                                    DownloadHandler completion) {
    return performDownload(u"download.php"_s, u"POST"_s, params, destinationPath, context,
                           std::move(progress), std::move(completion));
}

CallHandle APIService::downloadSharedFile(const QString &token, const QString &destinationPath,
                                          QObject *context, DownloadProgressHandler progress,
                                          DownloadHandler completion) {
    return performDownload(u"shareFile.php"_s, u"GET"_s, {{u"token"_s, token}}, destinationPath,
                           context, std::move(progress), std::move(completion));
}

CallHandle APIService::downloadFileInto(const Params &params,
                                        std::shared_ptr<DownloadDestination> destination,
                                        QObject *context, DownloadProgressHandler progress,
                                        DownloadHandler completion) {
    return performDownloadInto(u"download.php"_s, u"POST"_s, params, std::move(destination),
                               context, std::move(progress), std::move(completion));
}

CallHandle APIService::downloadSharedFileInto(const QString &token,
                                              std::shared_ptr<DownloadDestination> destination,
                                              QObject *context, DownloadProgressHandler progress,
                                              DownloadHandler completion) {
    return performDownloadInto(u"shareFile.php"_s, u"GET"_s, {{u"token"_s, token}},
                               std::move(destination), context, std::move(progress),
                               std::move(completion));
}

CallHandle APIService::getSharedFileMetadata(const QString &token, QObject *context,
                                             SharedNameHandler completion) {
    using Result = Expected<std::optional<QString>, ServiceError>;
    // The token is appended as it is; a token that does not make a URL gives no name.
    const QUrl url(m_config.apiRoot + u"shareFile.php?token="_s + token, QUrl::StrictMode);
    if (!url.isValid() || !isAllowedServiceUrl(url)) {
        deliverLater(context, std::move(completion), Result(std::optional<QString>()));
        return {};
    }
    QNetworkRequest request = makeRequest(url, kHeadersOnlyTimeout);
    askForIdentity(request);
    QNetworkReply *reply = m_network.get(request);
    limitReadBuffer(reply, kHeadersOnlyReadBufferSize);

    auto settled = std::make_shared<bool>(false);
    auto handler = std::make_shared<SharedNameHandler>(std::move(completion));
    QPointer<QObject> guard(context);
    auto resolve = [reply, settled, handler, guard] {
        if (*settled)
            return;
        *settled = true;
        deliver(guard, [handler, name = nameFromHeaders(reply)] {
            (*handler)(Result(std::optional<QString>(name)));
        });
        // The body is never wanted; leave before Qt fetches more than its small buffer. Not
        // from inside the signal: Qt may still be reporting the status it came with.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    auto headersIn = [reply, resolve] {
        if (!isRedirectHop(reply))
            resolve();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, headersIn);
    connect(reply, &QIODevice::readyRead, reply, headersIn);
    connect(reply, &QNetworkReply::finished, reply, [reply, settled, handler, guard, resolve] {
        if (*settled)
            return;
        if (reply->error() == QNetworkReply::NoError || isHttpStatusError(reply)) {
            resolve();
            return;
        }
        *settled = true;
        deliver(guard, [handler, error = transportError(reply)] { (*handler)(Result(error)); });
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return CallHandle(reply);
}

} // namespace quorvel
