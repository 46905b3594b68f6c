// SPDX-License-Identifier: Apache-2.0
#include "transfers/DownloadManager.h"

#include "transfers/TransferJobs.h"
#include "transfers/TransferLog.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quorvel {

DownloadManager::DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_saveDialog(saveDialog) {
    Q_ASSERT(service);
    Q_ASSERT(saveDialog);
}

void DownloadManager::setMaxConcurrent(int max) {
    m_maxConcurrent = std::max(1, max);
    pump();
}

int DownloadManager::indexOf(const QUuid &id) const {
    for (int row = 0; row < m_downloads.size(); ++row) {
        if (m_downloads.at(row).id == id)
            return row;
    }
    return -1;
}

void DownloadManager::startDownload(const QString &filename, const QString &dir,
                                    const QString &token) {
    askWhereToSave(filename, [this, filename, dir, token](const QString &path) {
        enqueueDownload({filename, path, token, dir, filename, {}});
    });
}

void DownloadManager::startSharedDownload(const QString &token) {
    if (!m_service)
        return;
    m_service->getSharedFileMetadata(
        token, this, [this, token](Expected<std::optional<QString>, ServiceError> result) {
            // A failed lookup is not worth a word: the dialog still opens with a plain name.
            QString suggested = u"Shared File"_s;
            if (result && result->has_value() && !(*result)->isEmpty())
                suggested = **result;
            askWhereToSave(suggested, [this, token](const QString &path) {
                enqueueDownload({QFileInfo(path).fileName(), path, {}, {}, {}, token});
            });
        });
}

void DownloadManager::startDownloads(const QStringList &filenames, const QString &dir,
                                     const QString &token) {
    if (filenames.isEmpty())
        return;
    if (filenames.size() == 1) {
        startDownload(filenames.first(), dir, token);
        return;
    }
    QPointer<DownloadManager> guard(this);
    m_saveDialog->chooseFolder([guard, filenames, dir, token](std::optional<QString> folder) {
        if (guard && folder && !folder->isEmpty())
            guard->saveFilesInto(*folder, filenames, dir, token);
    });
}

void DownloadManager::saveFilesInto(const QString &folder, const QStringList &names,
                                    const QString &dir, const QString &token,
                                    std::shared_ptr<TransferBatch> batch) {
    QStringList filenames = names;
    // One question at a time, in the order of the selection.
    while (!filenames.isEmpty()) {
        const QString name = filenames.takeFirst();
        const QString path = QDir(folder).filePath(name);
        DownloadRequest request{name, path, token, dir, name, {}};
        if (!QFileInfo::exists(path)) {
            enqueueDownload(request, batch);
            continue;
        }
        QPointer<DownloadManager> guard(this);
        m_saveDialog->askReplace(
            path, [guard, request, folder, filenames, dir, token, batch](bool replace) {
                if (!guard)
                    return;
                if (replace)
                    guard->enqueueDownload(request, batch);
                guard->saveFilesInto(folder, filenames, dir, token, batch);
            });
        return;
    }
}

QUuid DownloadManager::enqueueDownload(const DownloadRequest &request,
                                       std::shared_ptr<TransferBatch> batch) {
    DownloadTask task;
    task.filename = request.taskName;
    task.destinationURL = QUrl::fromLocalFile(request.destinationPath);
    const QUuid id = task.id;
    if (batch)
        batch->added();
    Job job;
    job.request = request;
    job.batch = std::move(batch);
    m_jobs.insert(id, std::move(job));
    m_downloads.append(std::move(task));
    Q_EMIT downloadAdded(int(m_downloads.size()) - 1);
    Q_EMIT downloadsChanged();
    Q_EMIT activeCountChanged();
    // In the same turn, so a view never paints a task as waiting while a slot is free.
    m_waiting.append(id);
    pump();
    return id;
}

void DownloadManager::pump() {
    while (m_running < m_maxConcurrent && !m_waiting.isEmpty())
        begin(m_waiting.takeFirst());
}

void DownloadManager::begin(const QUuid &id) {
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    it->started = true;
    it->clock.start();
    ++m_running;
    update(id, [](DownloadTask &t) { t.status = {DownloadPhase::downloading, {}}; });
    if (!m_service) {
        endJob(id, false);
        return;
    }
    const DownloadRequest &r = it->request;
    CallHandle call =
        r.shareToken.isEmpty()
            ? m_service->downloadFile(
                  {{u"token"_s, r.token}, {u"dir"_s, r.dir}, {u"filename"_s, r.filename}},
                  r.destinationPath, this, progressFor(id), completionFor(id))
            : m_service->downloadSharedFile(r.shareToken, r.destinationPath, this, progressFor(id),
                                            completionFor(id));
    // The call may have ended already (a destination that cannot be written).
    it = m_jobs.find(id);
    if (it != m_jobs.end())
        it->call = call;
}

void DownloadManager::endJob(const QUuid &id, bool succeeded) {
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    const Job job = std::move(*it);
    m_jobs.erase(it);
    if (job.started)
        --m_running;
    Q_EMIT activeCountChanged();
    if (job.batch)
        job.batch->ended(succeeded && !job.cancelled);
    pump();
}

void DownloadManager::cancelDownload(const QUuid &id) {
    if (!m_jobs.contains(id))
        return;
    update(id, [](DownloadTask &t) {
        if (!isFinal(t.status.phase))
            t.status = {DownloadPhase::cancelled, {}};
    });
    // Aborting a running download drops its partial file.
    stopJob(m_jobs, m_waiting, id, [this, &id] { endJob(id, false); });
}

void DownloadManager::cancelAll() {
    cancelWaitingFirst(m_jobs, [this](const QUuid &id) { cancelDownload(id); });
}

void DownloadManager::removeDownload(const QUuid &id) {
    const int row = indexOf(id);
    if (row >= 0)
        removeAt(row);
}

void DownloadManager::clearDownloads() {
    for (int row = int(m_downloads.size()) - 1; row >= 0; --row) {
        if (!m_downloads.at(row).status.is(DownloadPhase::downloading))
            removeAt(row);
    }
}

void DownloadManager::askWhereToSave(const QString &suggestedName,
                                     std::function<void(const QString &)> then) {
    // The dialog may answer after this manager's window has gone.
    QPointer<DownloadManager> guard(this);
    m_saveDialog->chooseSaveLocation(suggestedName,
                                     [guard, then = std::move(then)](std::optional<QString> path) {
                                         if (guard && path && !path->isEmpty())
                                             then(*path);
                                     });
}

void DownloadManager::update(const QUuid &id, const std::function<void(DownloadTask &)> &change) {
    // The task may have been removed meanwhile; its transfer goes on unseen.
    const int row = indexOf(id);
    if (row < 0)
        return;
    DownloadTask changed = m_downloads.at(row);
    change(changed);
    if (changed == m_downloads.at(row))
        return;
    m_downloads[row] = std::move(changed);
    Q_EMIT downloadChanged(row);
    Q_EMIT downloadsChanged();
}

void DownloadManager::removeAt(int row) {
    const QUuid id = m_downloads.at(row).id;
    m_downloads.removeAt(row);
    Q_EMIT downloadRemoved(row);
    Q_EMIT downloadsChanged();
    // A task that never started leaves nothing to hide: it is dropped from the queue.
    const auto it = m_jobs.find(id);
    if (it != m_jobs.end() && !it->started) {
        m_waiting.removeOne(id);
        endJob(id, false);
    }
}

DownloadProgressHandler DownloadManager::progressFor(const QUuid &id) {
    return [this, id](double fraction, qint64 bytes) {
        double rate = 0;
        const auto job = m_jobs.find(id);
        if (job != m_jobs.end()) {
            job->rate.sample(bytes, job->clock.elapsed());
            rate = job->rate.bytesPerSecond();
        }
        // The announced length, given back by the fraction; none when nothing was announced.
        const qint64 total = fraction > 0 ? qint64(std::llround(double(bytes) / fraction)) : -1;
        update(id, [fraction, bytes, total, rate](DownloadTask &t) {
            if (isFinal(t.status.phase))
                return;
            t.progress = fraction;
            t.downloadedBytes = bytes;
            if (fraction < 1.0 || t.totalBytes < 0)
                t.totalBytes = total;
            t.bytesPerSecond = rate;
        });
    };
}

DownloadHandler DownloadManager::completionFor(const QUuid &id) {
    return [this, id](Expected<DownloadResult, ServiceError> result) {
        if (result) {
            update(id, [](DownloadTask &t) {
                if (isFinal(t.status.phase))
                    return;
                t.status = {DownloadPhase::completed, {}};
                t.progress = 1.0;
            });
        } else {
            qCDebug(lcTransfers, "Download %s failed: %s", qPrintable(id.toString()),
                    qPrintable(result.error().description));
            // Progress and bytes keep their last reported values.
            update(id, [&](DownloadTask &t) {
                if (!isFinal(t.status.phase))
                    t.status = DownloadStatus::failed(result.error().shownDescription());
            });
        }
        endJob(id, bool(result));
    };
}

} // namespace quorvel
