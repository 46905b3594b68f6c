// SPDX-License-Identifier: Apache-2.0
#include "transfers/UploadManager.h"

#include "service/APIService.h"
#include "transfers/TransferJobs.h"
#include "transfers/TransferLog.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

UploadManager *g_shared = nullptr;

} // namespace

UploadManager::UploadManager(APIService *service, QObject *parent)
    : QObject(parent)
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

void UploadManager::setMaxConcurrent(int max) {
    m_maxConcurrent = std::max(1, max);
    pump();
}

void UploadManager::postAppend(const UploadTask &task) {
    QMetaObject::invokeMethod(
        this, [this, task] { append(task); }, Qt::QueuedConnection);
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
    for (const Job &job : m_jobs) {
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
                                   std::shared_ptr<TransferBatch> batch) {
    UploadTask task;
    task.filename = request.name.isEmpty() ? QFileInfo(request.localPath).fileName() : request.name;
    const QUuid id = task.id;
    if (batch)
        batch->added();
    Job job;
    job.request = request;
    job.batch = std::move(batch);
    m_jobs.insert(id, std::move(job));
    Q_EMIT activeCountChanged();

    // Posted before anything else about this task, so every later work item finds it listed.
    QMetaObject::invokeMethod(
        this,
        [this, task]() mutable {
            if (!m_jobs.contains(task.id))
                task.status = {UploadPhase::cancelled, {}}; // everything stopped meanwhile
            append(task);
            if (m_jobs.contains(task.id)) {
                m_waiting.append(task.id);
                pump();
            }
        },
        Qt::QueuedConnection);
    return id;
}

void UploadManager::pump() {
    while (m_running < m_maxConcurrent && !m_waiting.isEmpty())
        begin(m_waiting.takeFirst());
}

void UploadManager::begin(const QUuid &id) {
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    Job &job = *it;
    job.started = true;
    job.clock.start();
    ++m_running;

    // Every result is posted rather than applied in the callback, keeping one queue in order.
    const auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };

    APIService *api = service();
    if (!api) {
        post([this, id] {
            applyFailed(id, u"The drive service is not available."_s);
            endJob(id, false);
        });
        return;
    }
    const bool refusalFails = job.request.refusalFails;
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

void UploadManager::endJob(const QUuid &id, bool succeeded) {
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    const Job job = std::move(*it);
    m_jobs.erase(it);
    if (job.started)
        --m_running;
    Q_EMIT activeCountChanged();
    // One that never started changed nothing on the drive.
    if (job.started)
        Q_EMIT uploadFinished(job.request.dir);
    // A cancelled upload completes nothing, whatever reply raced the cancel.
    if (job.batch)
        job.batch->ended(succeeded && !job.cancelled);
    pump();
}

qsizetype UploadManager::indexOf(const QUuid &id) const {
    for (qsizetype i = 0; i < m_uploads.size(); ++i) {
        if (m_uploads.at(i).id == id)
            return i;
    }
    return -1;
}

void UploadManager::append(const UploadTask &task) {
    m_uploads.append(task);
    Q_EMIT uploadAppended(int(m_uploads.size() - 1));
    Q_EMIT uploadsChanged();
}

void UploadManager::applyProgress(const QUuid &id, double fraction, qint64 sent, qint64 total) {
    const auto job = m_jobs.find(id);
    if (job != m_jobs.end() && job->started) {
        job->rate.sample(sent, job->clock.elapsed());
    }
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    UploadTask &task = m_uploads[row];
    if (isFinal(task.status.phase))
        return;
    task.progress = fraction;
    task.uploadedBytes = sent;
    task.totalBytes = total;
    if (job != m_jobs.end())
        task.bytesPerSecond = job->rate.bytesPerSecond();
    task.status = {UploadPhase::uploading, {}};
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::applyCompleted(const QUuid &id) {
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    UploadTask &task = m_uploads[row];
    if (isFinal(task.status.phase))
        return;
    task.status = {UploadPhase::completed, {}};
    task.progress = 1.0;
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::applyFailed(const QUuid &id, const QString &message) {
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    qCDebug(lcTransfers, "Upload %s failed: %s", qPrintable(id.toString()), qPrintable(message));
    if (isFinal(m_uploads.at(row).status.phase))
        return;
    // The progress keeps its last reported value.
    m_uploads[row].status = UploadStatus::failed(message);
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::applyCancelled(const QUuid &id) {
    const qsizetype row = indexOf(id);
    if (row < 0 || isFinal(m_uploads.at(row).status.phase))
        return;
    m_uploads[row].status = {UploadPhase::cancelled, {}};
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::cancelUpload(const QUuid &id) {
    if (!m_jobs.contains(id))
        return;
    applyCancelled(id);
    stopJob(m_jobs, m_waiting, id, [this, &id] { endJob(id, false); });
}

void UploadManager::cancelAll() {
    cancelWaitingFirst(m_jobs, [this](const QUuid &id) { cancelUpload(id); });
}

void UploadManager::dropWaiting(const QUuid &id) {
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || it->started)
        return;
    m_waiting.removeOne(id);
    endJob(id, false);
}

void UploadManager::removeAt(qsizetype row) {
    const QUuid id = m_uploads.at(row).id;
    m_uploads.removeAt(row);
    Q_EMIT uploadRemoved(int(row));
    dropWaiting(id);
}

void UploadManager::removeUpload(const QUuid &id) {
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    removeAt(row);
    Q_EMIT uploadsChanged();
}

void UploadManager::clearUploads() {
    bool removed = false;
    // From the back, so each signalled row is the row as it was just before its removal.
    for (qsizetype row = m_uploads.size() - 1; row >= 0; --row) {
        if (m_uploads.at(row).status.is(UploadPhase::uploading))
            continue;
        removeAt(row);
        removed = true;
    }
    if (removed)
        Q_EMIT uploadsChanged();
}

} // namespace quorvel
