// SPDX-License-Identifier: Apache-2.0
#include "transfers/FolderUpload.h"

#include "browser/FolderPaths.h"
#include "service/APIService.h"
#include "transfers/UploadManager.h"

using namespace Qt::StringLiterals;

namespace quorvel {

// Splits decided uploads into folders to make and files to queue. take() sorts the entries once: a
// file goes to the manager straight away unless this batch makes its folder, in which case it
// waits in m_filesIn. pump() asks for the folders whose parents are ready, and each reply leads to
// folderReady(), which queues the files held for that folder. The finishIfDone() call at the end
// of start() covers a batch with no folder to make, where no reply would follow.
void FolderUpload::start(UploadManager *uploads, APIService *service, const QString &token,
                         const QList<ResolvedUpload> &resolved,
                         std::shared_ptr<TransferBatch> batch) {
    if (!uploads)
        return;
    auto *job = new FolderUpload(uploads, service, token, std::move(batch));
    job->take(resolved);
    job->pump();
    job->finishIfDone();
}

FolderUpload::FolderUpload(UploadManager *uploads, APIService *service, const QString &token,
                           std::shared_ptr<TransferBatch> batch)
    : FolderJob(uploads, service, token, std::move(batch))
    , m_uploads(uploads) {}

void FolderUpload::take(const QList<ResolvedUpload> &resolved) {
    QSet<QString> failed;  // folders that cannot be made
    QSet<QString> folders; // folders of the batch, made or merged into
    using Action = ResolvedUpload::Action;
    // A folder must come before its contents, because the sets are looked up while they fill: a
    // file in "a" met before "a" itself would be queued before that folder exists.
    for (const ResolvedUpload &entry : resolved) {
        const PlannedUpload &planned = entry.planned;
        const QString path = joinPath(planned.dir, entry.name);
        switch (entry.action) {
        case Action::Upload:
            if (planned.isFolder) {
                m_pending.append({path, planned.dir});
                m_making.insert(path);
                folders.insert(path);
                break;
            }
            {
                // A file of a folder fails its row when the service refuses it; a file on its
                // own takes any reply as the end of its upload.
                const UploadRequest request{planned.localPath, token(), planned.dir, entry.name,
                                            folders.contains(planned.dir)};
                if (m_making.contains(planned.dir))
                    m_filesIn[planned.dir].append(request);
                else
                    m_uploads->enqueueUpload(request, batch());
            }
            break;
        case Action::Merge:
            folders.insert(path);
            break;
        case Action::Skip:
            m_uploads->appendSkipped(entry.name);
            break;
        case Action::Fail:
            // A failed folder inside another failed one adds no row but is still recorded. With
            // "a" and "a/b" both failing, "a/b/c.txt" finds "a/b" here and stays silent too.
            if (planned.isFolder)
                failed.insert(path);
            if (!failed.contains(planned.dir))
                m_uploads->appendRefused(entry.name, entry.message);
            break;
        }
    }
}

void FolderUpload::pump() {
    // Clearing both containers makes hasWaiting() false; files held for a folder are dropped
    // without being queued.
    if (!service()) {
        m_pending.clear();
        m_filesIn.clear();
        return;
    }
    for (auto it = m_pending.begin(); it != m_pending.end() && hasFreeSlot();) {
        // A parent outside m_making exists already. Otherwise the child is passed over, and a
        // later pump() has to pick it up.
        if (m_making.contains(it->parent) && !m_ready.contains(it->parent)) {
            ++it;
            continue;
        }
        // Copied first, since erase() invalidates the iterator and the reply needs the path later.
        const QString path = it->path;
        it = m_pending.erase(it);
        batch()->added();
        // A folder the service refuses is no reason to stop: its files then stand or fall on
        // their own.
        ask<QString>(u"newDir.php"_s, path, [this, path](ServiceReply<QString> reply) {
            // This can bring the outstanding count to zero before the folder's files are added;
            // the batch's hold keeps it from completing in between.
            batch()->ended(reply && reply->isSuccess());
            folderReady(path);
        });
    }
}

void FolderUpload::folderReady(const QString &path) {
    m_ready.insert(path);
    // take() also removes the entry, so the files are queued once.
    const QList<UploadRequest> files = m_filesIn.take(path);
    if (!m_uploads)
        return;
    for (const UploadRequest &request : files)
        m_uploads->enqueueUpload(request, batch());
}

} // namespace quorvel
