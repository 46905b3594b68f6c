#include "cli/Transfer.h"

#include "cli/CliContext.h"
#include "cli/Progress.h"
#include "cli/TerminalText.h"
#include "service/UploadConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

constexpr qint64 kReadBufferSize = qint64(1) << 20;
// An error reply is an envelope; anything longer is not worth keeping.
constexpr qsizetype kMaxErrorBody = 1 << 20;

int httpStatus(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Reports a reply the service sent as a refusal: its errMsg when the body is an envelope.
void reportRefusal(CliContext &context, const QByteArray &body, int status, TransferDone done) {
    const QString fallback = u"The service answered with HTTP status %1"_s.arg(status);
    context.service()->decode<QString>(
        body, &context, [&context, fallback, done](ServiceReply<QString> reply) {
            const std::optional<QString> message =
                reply && !reply->isSuccess() ? reply->errMsg : std::nullopt;
            context.err() << "quorvel-cli: " << terminalSafe(message.value_or(fallback)) << '\n';
            done({Refused});
        });
}

struct Download {
    Download(const LocalTarget &target, const QString &label)
        : sink(target)
        , progress(label, -1) {}

    LocalSink sink;
    ProgressBar progress;
    qint64 expected = -1;
    qint64 received = 0;
    bool headersSeen = false;
    bool refused = false;
    QByteArray errorBody;
    QString writeError;

    void takeHeaders(QNetworkReply *reply) {
        if (headersSeen)
            return;
        headersSeen = true;
        refused = httpStatus(reply) >= 400;
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        expected = ok && !reply->hasRawHeader("Content-Encoding") ? length : -1;
        progress.setTotal(refused ? -1 : expected);
    }

    // False when the file refused the bytes.
    bool drain(QNetworkReply *reply) {
        takeHeaders(reply);
        if (refused) {
            errorBody += reply->read(kMaxErrorBody - errorBody.size());
            reply->skip(reply->bytesAvailable());
            return true;
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadBufferSize);
            if (chunk.isEmpty())
                break;
            if (!sink.write(chunk.constData(), chunk.size())) {
                writeError = sink.error();
                return false;
            }
            received += chunk.size();
        }
        progress.update(received);
        return true;
    }
};

// Why the download cannot be kept, or nothing; a refusal is told apart by the caller.
std::optional<QString> downloadFailure(Download &job, QNetworkReply *reply) {
    if (!job.writeError.isEmpty())
        return job.writeError;
    if (reply->error() != QNetworkReply::NoError && !job.refused)
        return transportError(reply).description;
    if (!job.refused && job.expected >= 0 && job.received != job.expected)
        return u"the connection closed after %1 of %2 bytes"_s.arg(job.received).arg(job.expected);
    return std::nullopt;
}

void settle(CliContext &context, Download &job, QNetworkReply *reply, const TransferDone &done) {
    if (job.writeError.isEmpty() &&
        (reply->error() == QNetworkReply::NoError || isHttpStatusError(reply->error())))
        job.drain(reply);
    std::optional<QString> failure = downloadFailure(job, reply);
    if (!failure && !job.refused && !job.sink.commit())
        failure = job.sink.error();
    if (failure || job.refused) {
        job.sink.discard();
        // The message goes on a line of its own, not after the bar.
        job.progress.endLine();
        if (failure) {
            context.err() << "quorvel-cli: " << terminalSafe(*failure) << '\n';
            return done({job.sink.refusedExisting() ? UsageError : Failure});
        }
        return reportRefusal(context, job.errorBody, httpStatus(reply), done);
    }
    job.progress.done();
    done({Success, job.sink.path(), job.received});
}

void reportUploadReply(CliContext &context, const ServiceReply<QString> &reply,
                       ProgressBar &progress, qint64 fileSize, const QString &drivePath,
                       const TransferDone &done) {
    if (reply && reply->isSuccess()) {
        progress.update(fileSize);
        progress.done();
        return done({Success, drivePath, fileSize});
    }
    progress.endLine();
    if (!reply) {
        context.err() << "quorvel-cli: " << terminalSafe(reply.error().description) << '\n';
        return done({Failure});
    }
    context.err() << "quorvel-cli: "
                  << terminalSafe(reply->errMsg.value_or(u"The upload was refused"_s)) << '\n';
    done({Refused});
}

} // namespace

void downloadTo(CliContext &context, const QString &endpoint, bool get, const Params &params,
                const LocalTarget &target, const QString &label, TransferDone done) {
    auto url = context.service()->endpointUrl(endpoint);
    if (!url) {
        context.err() << "quorvel-cli: " << terminalSafe(url.error().description) << '\n';
        return done({Failure});
    }
    auto job = std::make_shared<Download>(target, label);
    if (!job->sink.open()) {
        context.err() << "quorvel-cli: " << terminalSafe(job->sink.error()) << '\n';
        return done({Failure});
    }
    QNetworkAccessManager *network = context.service()->network();
    QNetworkReply *reply = nullptr;
    if (get) {
        QUrl withQuery = *url;
        withQuery.setQuery(formQuery(params), QUrl::StrictMode);
        reply = network->get(context.service()->makeRequest(withQuery));
    } else {
        QNetworkRequest request = context.service()->makeRequest(*url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = network->post(request, formEncode(params));
    }
    reply->setReadBufferSize(kReadBufferSize);
    QObject::connect(reply, &QIODevice::readyRead, &context, [job, reply] {
        if (job->writeError.isEmpty() && !job->drain(reply))
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &context, [&context, job, reply, done] {
        reply->deleteLater();
        settle(context, *job, reply, done);
    });
}

void uploadFile(CliContext &context, const QString &filePath, const QString &token,
                const QString &dir, const QString &name, TransferDone done) {
    // The form carries the file's own name; another name goes by a link of that name to it.
    QString source = filePath;
    std::shared_ptr<QTemporaryDir> renamed;
    if (!name.isEmpty() && name != QFileInfo(filePath).fileName()) {
        renamed = std::make_shared<QTemporaryDir>();
        source = renamed->filePath(name);
        if (!renamed->isValid() || !QFile::link(QFileInfo(filePath).absoluteFilePath(), source)) {
            context.err() << "quorvel-cli: no temporary folder to upload \"" << terminalSafe(name)
                          << "\" from\n";
            return done({Failure});
        }
    }
    // A bad URL or an unreadable file fails here, before anything is sent.
    auto prepared = context.service()->prepareUpload(source, token, dir);
    if (!prepared) {
        context.err() << "quorvel-cli: " << terminalSafe(prepared.error().description) << '\n';
        return done({Failure});
    }
    // The command has nothing else to do meanwhile, so the exchange runs on its thread.
    UploadConnection *connection = prepared->release();
    connection->setParent(&context);

    const QString uploadName = QFileInfo(source).fileName();
    const QString drivePath = dir.isEmpty() ? uploadName : dir + u'/' + uploadName;
    const qint64 fileSize = QFileInfo(source).size();
    auto progress = std::make_shared<ProgressBar>(uploadName, fileSize);
    QObject::connect(connection, &UploadConnection::bodyProgress, connection,
                     [progress, fileSize](qint64 sent, qint64 total) {
                         // The form's own bytes are few; the bar counts the file's.
                         if (total > 0)
                             progress->update(qint64(double(sent) / double(total) * fileSize));
                     });
    QObject::connect(
        connection, &UploadConnection::finished, &context,
        [&context, connection, progress, fileSize, drivePath, renamed, done] {
            connection->deleteLater();
            const Expected<QByteArray, ServiceError> &result = connection->result();
            if (!result) {
                progress->endLine();
                context.err() << "quorvel-cli: " << terminalSafe(result.error().description)
                              << '\n';
                return done({Failure});
            }
            context.service()->decode<QString>(
                *result, &context,
                [&context, progress, fileSize, drivePath, done](ServiceReply<QString> decoded) {
                    reportUploadReply(context, decoded, *progress, fileSize, drivePath, done);
                });
        });
    connection->start();
}

} // namespace quorvel::cli
