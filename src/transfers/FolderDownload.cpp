// SPDX-License-Identifier: Apache-2.0
#include "transfers/FolderDownload.h"

#include "browser/FolderPaths.h"
#include "model/FileInfo.h"
#include "service/APIService.h"
#include "transfers/DownloadManager.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// A name that stays one entry inside the local folder, whatever the service sends.
bool isSafeLocalName(const QString &name) {
    // Joined to a folder, "." would mean the folder itself, ".." its parent, and a name with a
    // slash an entry further down. The backslash is a separator on Windows, and a null character
    // ends a path in C file calls.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

void FolderDownload::start(DownloadManager *downloads, APIService *service, const QString &dir,
                           const QString &name, const QString &token, const QString &localParent,
                           std::shared_ptr<TransferBatch> batch) {
    // Returns before a job exists, so the batch is never held for a rejected name.
    if (!isSafeLocalName(name))
        return;
    auto *job = new FolderDownload(downloads, service, token, std::move(batch));
    job->m_driveParent = dir;
    job->m_localParent = localParent;
    job->m_pending.append(name);
    job->pump();
    // Needed when pump() sent nothing, as with no service: no reply would come to end the job.
    job->finishIfDone();
}

FolderDownload::FolderDownload(DownloadManager *downloads, APIService *service,
                               const QString &token, std::shared_ptr<TransferBatch> batch)
    : FolderJob(downloads, service, token, std::move(batch))
    , m_downloads(downloads) {}

void FolderDownload::pump() {
    // Without a service the waiting folders can never be listed; dropping them lets finishIfDone()
    // end the job.
    if (!service())
        m_pending.clear();
    while (!m_pending.isEmpty() && hasFreeSlot()) {
        const QString relative = m_pending.takeFirst();
        ask<ViewAllData>(u"viewAll.php"_s, joinPath(m_driveParent, relative),
                         [this, relative](ServiceReply<ViewAllData> reply) {
                             // A folder that cannot be listed is left out; its siblings go on.
                             if (reply && reply->isSuccess() && reply->data && reply->data->files)
                                 listed(relative, *reply->data->files);
                         });
    }
}

// Runs inside the reply callback of ask(), which calls pump() next, so subfolders appended here
// are requested right after.
void FolderDownload::listed(const QString &relative, const QList<FileInfo> &entries) {
    const QString local = QDir(m_localParent).filePath(relative);
    // mkpath() also succeeds for an existing folder. When it fails, the whole subtree is left out,
    // as none of its entries are queued.
    if (!QDir().mkpath(local) || !m_downloads)
        return;
    const QString drive = joinPath(m_driveParent, relative);
    for (const FileInfo &entry : entries) {
        if (!isSafeLocalName(entry.filename))
            continue;
        if (entry.isfolder) {
            // The path stays relative so that it fits both sides: "Photos" and "2024" give
            // "Photos/2024", joined later to the drive parent and the local parent.
            m_pending.append(relative + u'/' + entry.filename);
            continue;
        }
        DownloadRequest request;
        request.taskName = entry.filename;
        request.destinationPath = QDir(local).filePath(entry.filename);
        request.token = token();
        request.dir = drive;
        request.filename = entry.filename;
        m_downloads->enqueueDownload(request, batch());
    }
}

} // namespace quorvel
