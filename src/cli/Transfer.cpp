// SPDX-License-Identifier: Apache-2.0
#include "cli/Transfer.h"

#include "cli/CliContext.h"
#include "cli/Progress.h"
#include "cli/TerminalText.h"
#include "service/APIService.h"
#include "service/DownloadSink.h"
#include "service/UploadTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Runs downloads and uploads for the commands, draws their progress and reports how they end. Both
// kinds of download go through runDownload(), which pairs a LocalSink with a bar and leaves the
// choice of request to a callback. uploadFile() prepares a connection, scales its progress to the
// file and decodes the reply, which ends up in reportUploadReply(). An ending passes an exit
// status, a path and a byte count to the caller's done handler, with an empty path and zero after
// a failure. A reply in which the service says no is Refused; a missing or unreadable one is
// Failure.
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
        return done({Failure, {}, 0});
    }
    context.err() << "quorvel-cli: "
                  << terminalSafe(reply->errMsg.value_or(u"The upload was refused"_s)) << '\n';
    done({Refused, {}, 0});
}

// The core's download engine does the exchange and its checks; the command only says where the
// bytes go and how the run ends.
using DownloadStart =
    std::function<void(std::shared_ptr<DownloadDestination> destination,
                       DownloadProgressHandler progress, DownloadHandler completion)>;

// Sink and bar are shared by the progress and completion handlers, which outlive this call and so
// keep both alive.
void runDownload(CliContext &context, const DownloadStart &start, const LocalTarget &target,
                 const QString &label, TransferDone done) {
    auto sink = std::make_shared<LocalSink>(target);
    // The length is unknown until the reply's headers, and with -1 the line shows bytes and rate
    // but no bar or percentage.
    auto progress = std::make_shared<ProgressBar>(label, -1);
    start(
        sink,
        [sink, progress](double, qint64 bytes) {
            // The sink learns the announced length after the bar was created, so the total is
            // refreshed at each step.
            progress->setTotal(sink->expected());
            progress->update(bytes);
        },
        [&context, sink, progress, done](Expected<DownloadResult, ServiceError> result) {
            if (!result) {
                // The message goes on a line of its own, not after the bar.
                progress->endLine();
                const ServiceError &error = result.error();
                context.err() << "quorvel-cli: " << terminalSafe(error.description) << '\n';
                // An HTTP error status means the server answered and declined, hence Refused.
                // Among the other errors, a file in the way under NoClobber is a UsageError, as
                // the user named the target.
                if (error.kind == ServiceError::Kind::HttpStatus)
                    return done({Refused, {}, 0});
                return done({sink->refusedExisting() ? UsageError : Failure, {}, 0});
            }
            // Progress may never have been reported for a small file, so the final total and count
            // are set again before the last draw.
            progress->setTotal(sink->expected());
            progress->update(sink->written());
            progress->done();
            // Asked for after the commit, so a numbered name taken in FreeName mode is the one
            // reported.
            done({Success, sink->path(), sink->written()});
        });
}

} // namespace

void downloadDriveFile(CliContext &context, const QString &token, const EntryPath &source,
                       const LocalTarget &target, TransferDone done) {
    const Params params{
        {u"token"_s, token}, {u"dir"_s, source.folder}, {u"filename"_s, source.name}};
    runDownload(
        context,
        [&context, params](std::shared_ptr<DownloadDestination> destination,
                           DownloadProgressHandler progress, DownloadHandler completion) {
            context.service()->downloadFileInto(params, std::move(destination), &context,
                                                std::move(progress), std::move(completion));
        },
        target, source.name, std::move(done));
}

// Same run as for a drive file, but the request is made with the token alone, so the caller has to
// supply the label.
void downloadShared(CliContext &context, const QString &token, const LocalTarget &target,
                    const QString &label, TransferDone done) {
    runDownload(
        context,
        [&context, token](std::shared_ptr<DownloadDestination> destination,
                          DownloadProgressHandler progress, DownloadHandler completion) {
            context.service()->downloadSharedFileInto(token, std::move(destination), &context,
                                                      std::move(progress), std::move(completion));
        },
        target, label, std::move(done));
}

void uploadFile(CliContext &context, const QString &filePath, const QString &token,
                const QString &dir, const QString &name, TransferDone done) {
    // The form carries the file's own name; another name goes by a link of that name to it.
    QString source = filePath;
    // Stays null when the file keeps its own name. Otherwise it owns the folder holding the link,
    // and the folder is removed with the last copy of this pointer.
    std::shared_ptr<QTemporaryDir> renamed;
    if (!name.isEmpty() && name != QFileInfo(filePath).fileName()) {
        renamed = std::make_shared<QTemporaryDir>();
        source = renamed->filePath(name);
        // The link's target has to be absolute, since a relative one would be resolved from the
        // temporary folder.
        if (!renamed->isValid() || !QFile::link(QFileInfo(filePath).absoluteFilePath(), source)) {
            context.err() << "quorvel-cli: no temporary folder to upload \"" << terminalSafe(name)
                          << "\" from\n";
            return done({Failure, {}, 0});
        }
    }
    // A bad URL or an unreadable file fails here, before anything is sent.
    auto prepared = context.service()->prepareUpload(source, token, dir);
    if (!prepared) {
        context.err() << "quorvel-cli: " << terminalSafe(prepared.error().description) << '\n';
        return done({Failure, {}, 0});
    }
    // The command has nothing else to do meanwhile, so the exchange runs on its thread.
    UploadTransfer *connection = prepared->release();
    // release() gave up ownership, so the context takes it as parent; the finished handler
    // normally deletes the object sooner.
    connection->setParent(&context);

    // Taken from the link when there is one, so the bar and the reported path show the new name:
    // "a.txt" in "docs" becomes "docs/a.txt".
    const QString uploadName = QFileInfo(source).fileName();
    const QString drivePath = dir.isEmpty() ? uploadName : dir + u'/' + uploadName;
    // QFileInfo follows the link, so this is the size of the real file.
    const qint64 fileSize = QFileInfo(source).size();
    auto progress = std::make_shared<ProgressBar>(uploadName, fileSize);
    // For a 1000-byte file in a 1200-byte form, 600 bytes sent show as 500. The test on the total
    // avoids dividing by zero.
    QObject::connect(connection, &UploadTransfer::bodyProgress, connection,
                     [progress, fileSize](qint64 sent, qint64 total) {
                         // The form's own bytes are few; the bar counts the file's.
                         if (total > 0)
                             progress->update(qint64(double(sent) / double(total) * fileSize));
                     });
    // The handler captures the renamed folder without using it, which keeps the link in place
    // until the exchange is over.
    QObject::connect(
        connection, &UploadTransfer::finished, &context,
        [&context, connection, progress, fileSize, drivePath, renamed, done] {
            // Deletion waits for the event loop, so the reference to the result below stays valid
            // throughout this handler.
            connection->deleteLater();
            const Expected<QByteArray, ServiceError> &result = connection->result();
            if (!result) {
                progress->endLine();
                context.err() << "quorvel-cli: " << terminalSafe(result.error().description)
                              << '\n';
                return done({Failure, {}, 0});
            }
            context.service()->decode<QString>(
                *result, &context,
                [&context, progress, fileSize, drivePath, done](ServiceReply<QString> decoded) {
                    reportUploadReply(context, decoded, *progress, fileSize, drivePath, done);
                });
        });
    // Started last, with both handlers connected, so no signal can be missed.
    connection->start();
}

} // namespace quorvel::cli
