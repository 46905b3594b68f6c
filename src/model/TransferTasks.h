// SPDX-License-Identifier: Apache-2.0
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

// `pending` is a task waiting for its turn; `cancelled` is one the user stopped; `skipped`: never
// sent, because the user kept the drive's entry of the same name. The last three are final, and
// cleared like a finished transfer.
enum class UploadPhase { pending, uploading, completed, failed, cancelled, skipped };
enum class DownloadPhase { pending, downloading, completed, failed, cancelled };

inline bool isFinal(UploadPhase phase) {
    return phase == UploadPhase::completed || phase == UploadPhase::failed ||
           phase == UploadPhase::cancelled || phase == UploadPhase::skipped;
}
inline bool isFinal(DownloadPhase phase) {
    return phase == DownloadPhase::completed || phase == DownloadPhase::failed ||
           phase == DownloadPhase::cancelled;
}

using UploadStatus = TransferStatus<UploadPhase>;
using DownloadStatus = TransferStatus<DownloadPhase>;

struct UploadTask {
    QUuid id = QUuid::createUuid();
    QString filename;
    double progress = 0.0;
    UploadStatus status;
    // Bytes of the file sent so far and the file's size (-1 until known), and the smoothed
    // rate in bytes a second (0 until known).
    qint64 uploadedBytes = 0;
    qint64 totalBytes = -1;
    double bytesPerSecond = 0;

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
    // The announced length (-1 when none) and the smoothed rate in bytes a second (0 until
    // known).
    qint64 totalBytes = -1;
    double bytesPerSecond = 0;

    friend bool operator==(const DownloadTask &, const DownloadTask &) = default;
};

} // namespace quorvel
