#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

namespace quorvel {

// The state of one transfer. A failure carries its message; two failures with different
// messages are different states.
template <typename Phase> struct TransferStatus {
    Phase phase = Phase::pending;
    QString message = {}; // only for failed

    static TransferStatus failed(QString why) { return {Phase::failed, std::move(why)}; }
    bool is(Phase p) const { return phase == p; }

    friend bool operator==(const TransferStatus &, const TransferStatus &) = default;
};

// `skipped`: never sent, because the user kept the drive's entry of the same name; final, and
// cleared like a finished upload.
enum class UploadPhase { pending, uploading, completed, failed, skipped };
enum class DownloadPhase { pending, downloading, completed, failed };

using UploadStatus = TransferStatus<UploadPhase>;
using DownloadStatus = TransferStatus<DownloadPhase>;

struct UploadTask {
    QUuid id = QUuid::createUuid();
    QString filename;
    double progress = 0.0;
    UploadStatus status;

    friend bool operator==(const UploadTask &, const UploadTask &) = default;
};

struct DownloadTask {
    QUuid id = QUuid::createUuid();
    QString filename;
    // Not clamped: a service that sends more than it announced reports more than 1.
    double progress = 0.0;
    qint64 downloadedBytes = 0;
    DownloadStatus status;
    QUrl destinationURL;

    friend bool operator==(const DownloadTask &, const DownloadTask &) = default;
};

} // namespace quorvel
