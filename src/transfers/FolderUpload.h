// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "transfers/FolderJob.h"
#include "transfers/UploadConflicts.h"
#include "transfers/UploadManager.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

namespace quorvel {

class APIService;

// Carries out a decided upload batch. The folders to be made are created through the folder
// operation, parents before children and a few at a time, and each file is queued for its place
// as soon as its folder is there; files for folders that are there already (the target, or one
// merged into) are queued at once. A folder the service refuses does not stop its files: they
// then stand or fall on their own. Skipped entries and those refused before sending are listed
// as rows; below a folder that cannot be made, only that folder's row says so.
//
// It deletes itself once every folder has been asked for and every file queued.
class FolderUpload : public FolderJob {
public:
    // `batch` hears of every folder made and every file queued, and is held open until the
    // last of them is queued.
    static void start(UploadManager *uploads, APIService *service, const QString &token,
                      const QList<ResolvedUpload> &resolved, std::shared_ptr<TransferBatch> batch);

private:
    struct PendingFolder {
        QString path;   // on the drive
        QString parent; // the drive folder it goes into
    };

    FolderUpload(UploadManager *uploads, APIService *service, const QString &token,
                 std::shared_ptr<TransferBatch> batch);

    void take(const QList<ResolvedUpload> &resolved);
    void pump() override;
    bool hasWaiting() const override { return !m_pending.isEmpty(); }
    void folderReady(const QString &path);

    QPointer<UploadManager> m_uploads;
    QList<PendingFolder> m_pending;                 // to create, in plan order
    QSet<QString> m_making;                         // every folder the batch creates
    QSet<QString> m_ready;                          // of those, the ones asked for and answered
    QHash<QString, QList<UploadRequest>> m_filesIn; // drive folder -> the files waiting for it
};

} // namespace quorvel
