// SPDX-License-Identifier: Apache-2.0
#include "transfers/UploadManager.h"

#include "service/APIService.h"
#include "transfers/TransferListModel.h"
#include "transfers/TransferLog.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Runs uploads as jobs of the transfer queue and keeps a visible row for each. enqueueUpload
// registers the job at once and posts the work that adds the row and queues it; begin then hands
// the file to the service. The service's callbacks only post further work, which goes through
// applyProgress, applyCompleted or applyFailed and, for a result, on to endJob. Job and row are
// separate, so a job can outlive its row, and a row in a final phase is left as it is by later
// results.
UploadManager *g_shared = nullptr;

} // namespace

UploadManager::UploadManager(APIService *service, QObject *parent)
    : TransferQueue(parent)
    , m_service(service)
    , m_useShared(service == nullptr) {}

UploadManager *UploadManager::shared() {
    if (!g_shared)
        g_shared = new UploadManager(nullptr, QCoreApplication::instance());
    return g_shared;
}

APIService *UploadManager::service() const {
    return m_useShared ? APIService::shared() : m_service.data();
}

QAbstractListModel *UploadManager::createListModel(QObject *parent) {
    return new UploadListModel(this, parent);
}

void UploadManager::postAppend(const UploadTask &task) {
    // The task is captured by copy, and posting it to the same event queue as enqueueUpload keeps
    // rows in the order of the calls.
    QMetaObject::invokeMethod(
        this, [this, task] { appendTask(task); }, Qt::QueuedConnection);
}

void UploadManager::appendSkipped(const QString &filename) {
    UploadTask task;
    task.filename = filename;
    task.status = {UploadPhase::skipped, {}};
    postAppend(task);
}

void UploadManager::appendRefused(const QString &filename, const QString &message) {
    UploadTask task;
    task.filename = filename;
    task.status = UploadStatus::failed(message);
    postAppend(task);
}

QStringList UploadManager::namesSendingInto(const QString &dir) const {
    QStringList names;
    // Jobs are registered before their rows appear, so an upload enqueued a moment ago is
    // included. The folder path is compared exactly and must be spelled as in the request.
    for (const Job &job : jobs()) {
        if (job.request.dir == dir)
            names.append(job.request.name.isEmpty() ? QFileInfo(job.request.localPath).fileName()
                                                    : job.request.name);
    }
    return names;
}

void UploadManager::startUpload(const QString &filePath, const QString &token, const QString &dir,
                                std::function<void()> completion) {
    enqueueUpload({filePath, token, dir, {}, false}, TransferBatch::make(std::move(completion)));
}

QUuid UploadManager::enqueueUpload(const UploadRequest &request,
                                   const std::shared_ptr<TransferBatch> &batch) {
    UploadTask task;
    task.filename = request.name.isEmpty() ? QFileInfo(request.localPath).fileName() : request.name;
    const QUuid id = task.id;
    // Registered right away rather than in the posted work, so the upload can be found, or
    // dropped, before its row exists.
    addJob(id, request, batch);

    // Posted before anything else about this task, so every later work item finds it listed.
    QMetaObject::invokeMethod(
        this,
        [this, task]() mutable {
            if (!hasJob(task.id))
                task.status = {UploadPhase::cancelled, {}}; // everything stopped meanwhile
            appendTask(task);
            // A task whose job is gone gets its row as cancelled but must not be queued.
            if (hasJob(task.id))
                queue(task.id);
        },
        Qt::QueuedConnection);
    return id;
}

// Expects a job for this id, since the pointer is used unchecked once a service is found. In every
// outcome the row gets its final phase before endJob runs, so whoever hears of the end sees the
// finished row.
void UploadManager::begin(const QUuid &id) {
    // Every result is posted rather than applied in the callback, keeping one queue in order.
    const auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };

    APIService *api = service();
    if (!api) {
        // Posted as well, so the job doesn't end while begin is still running.
        post([this, id] {
            applyFailed(id, u"The drive service is not available."_s);
            endJob(id, false);
        });
        return;
    }
    Job &job = *this->job(id);
    // Copied now because the reply arrives later, when the job may no longer be there to ask.
    const bool refusalFails = job.request.refusalFails;
    // Since results are posted, even a callback made inside upload() cannot end the job before
    // job.call has been assigned.
    job.call = api->upload(
        job.request.localPath, job.request.token, job.request.dir, this,
        [this, id, post](double fraction, qint64 sent, qint64 total) {
            post([this, id, fraction, sent, total] { applyProgress(id, fraction, sent, total); });
        },
        [this, id, post, refusalFails](const ServiceReply<QString> &reply) {
            if (!reply) {
                post([this, id, message = reply.error().shownDescription()] {
                    applyFailed(id, message);
                    endJob(id, false);
                });
                return;
            }
            if (refusalFails && !reply->isSuccess()) {
                // Covers both a missing and an empty message, so the failed row always has a text
                // to show.
                QString message = reply->errMsg.value_or(QString());
                if (message.isEmpty())
                    message = u"The service refused the file."_s;
                post([this, id, message] {
                    applyFailed(id, message);
                    endJob(id, false);
                });
                return;
            }
            post([this, id] {
                applyCompleted(id);
                endJob(id, true);
            });
        },
        job.request.name);
}

void UploadManager::jobEnded(const Job &job) {
    if (job.started)
        Q_EMIT uploadFinished(job.request.dir);
}

void UploadManager::applyProgress(const QUuid &id, double fraction, qint64 sent, qint64 total) {
    const bool known = hasJob(id);
    // Sampled outside update, so it doesn't depend on the phase of the row. Without a job the
    // result is not written, and the row keeps its last rate.
    const double rate = sampleRate(id, sent);
    update(id, [&](UploadTask &task) {
        // Progress posted before a cancel can be applied after it and would otherwise turn the row
        // back to uploading.
        if (isFinal(task.status.phase))
            return;
        task.progress = fraction;
        task.uploadedBytes = sent;
        task.totalBytes = total;
        if (known)
            task.bytesPerSecond = rate;
        task.status = {UploadPhase::uploading, {}};
    });
}

void UploadManager::applyCompleted(const QUuid &id) {
    update(id, [](UploadTask &task) {
        if (isFinal(task.status.phase))
            return;
        task.status = {UploadPhase::completed, {}};
        // The last progress report may have stopped short of the end, at 0.97 say, so the bar is
        // filled here.
        task.progress = 1.0;
    });
}

void UploadManager::applyFailed(const QUuid &id, const QString &message) {
    // Logs only failures of tasks that are still listed.
    if (indexOf(id) >= 0)
        qCDebug(lcTransfers, "Upload %s failed: %s", qPrintable(id.toString()),
                qPrintable(message));
    // The progress keeps its last reported value.
    update(id, [&message](UploadTask &task) {
        if (!isFinal(task.status.phase))
            task.status = UploadStatus::failed(message);
    });
}

} // namespace quorvel
