// SPDX-License-Identifier: Apache-2.0
#include "transfers/FolderJob.h"

namespace quorvel {

// Holds the batch open from construction to destruction, and schedules the job's deletion once no
// call is out and nothing waits.
FolderJob::FolderJob(QObject *owner, APIService *service, QString token,
                     std::shared_ptr<TransferBatch> batch)
    : QObject(owner)
    , m_service(service)
    , m_token(std::move(token))
    , m_batch(batch ? std::move(batch) : TransferBatch::make()) {
    m_batch->hold();
}

FolderJob::~FolderJob() {
    m_batch->release();
}

void FolderJob::finishIfDone() {
    // Deletion is deferred because ask() gets here from the job's own reply callback.
    if (m_inFlight == 0 && !hasWaiting())
        deleteLater();
}

} // namespace quorvel
