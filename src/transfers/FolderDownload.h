// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/FileInfo.h"
#include "transfers/FolderJob.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel {

class APIService;
class DownloadManager;

// Fetches a drive folder with everything below it into a local folder: each drive folder is
// listed, a few at a time, its local counterpart made, and each file queued as its own
// download. It deletes itself once every folder has been listed.
class FolderDownload : public FolderJob {
public:
    // The drive folder `dir` + `name` lands in `localParent`/`name`.
    static void start(DownloadManager *downloads, APIService *service, const QString &dir,
                      const QString &name, const QString &token, const QString &localParent,
                      std::shared_ptr<TransferBatch> batch = nullptr);

private:
    FolderDownload(DownloadManager *downloads, APIService *service, const QString &token,
                   std::shared_ptr<TransferBatch> batch);

    void pump() override;
    bool hasWaiting() const override { return !m_pending.isEmpty(); }
    void listed(const QString &relative, const QList<FileInfo> &entries);

    QPointer<DownloadManager> m_downloads;
    QString m_driveParent;
    QString m_localParent;
    QStringList m_pending; // folders to list, relative to m_driveParent
};

} // namespace quorvel
