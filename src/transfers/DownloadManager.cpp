// SPDX-License-Identifier: Apache-2.0
#include "transfers/DownloadManager.h"

#include "transfers/TransferListModel.h"
#include "transfers/TransferLog.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quorvel {

// Carries a download from the choice of a local path to a finished task. The start methods and
// saveFilesInto() settle the path, asking the save dialog where needed, and pass a DownloadRequest
// to enqueueDownload(), which registers the job and its row and queues the id. begin() later makes
// the service call, and the handlers from progressFor() and completionFor() write its results into
// the task; completion also ends the job. Dialog callbacks hold a QPointer because they may run
// after the manager is gone, while service calls get the manager as their context object.
DownloadManager::DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent)
    : TransferQueue(parent)
    , m_service(service)
    , m_saveDialog(saveDialog) {
    Q_ASSERT(service);
    Q_ASSERT(saveDialog);
}

QAbstractListModel *DownloadManager::createListModel(QObject *parent) {
    return new DownloadListModel(this, parent);
}

void DownloadManager::startDownload(const QString &filename, const QString &dir,
                                    const QString &token) {
    askWhereToSave(filename, [this, filename, dir, token](const QString &path) {
        // Fields are filled by position. The empty last one, shareToken, makes begin() fetch a
        // file of a drive folder.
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
                // Only shareToken identifies the file here; token, dir and filename stay empty. A
                // path of /tmp/a.pdf names the task a.pdf.
                enqueueDownload({QFileInfo(path).fileName(), path, {}, {}, {}, token});
            });
        });
}

void DownloadManager::startDownloads(const QStringList &filenames, const QString &dir,
                                     const QString &token) {
    if (filenames.isEmpty())
        return;
    // A single file gets the save dialog, where the user can also change its name.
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
                                    const std::shared_ptr<TransferBatch> &batch) {
    // A shrinking copy: what is left of it travels into the replace question and comes back as the
    // next call's `names`.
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
        // With a, b and c where only b exists, a is queued, the question for b is asked with c
        // left over, and the answer continues with c.
        m_saveDialog->askReplace(
            path, [guard, request, folder, filenames, dir, token, batch](bool replace) {
                if (!guard)
                    return;
                if (replace)
                    guard->enqueueDownload(request, batch);
                // Runs for a no as well, which skips just this one file.
                guard->saveFilesInto(folder, filenames, dir, token, batch);
            });
        // The answer handles the remaining names, so going on with the loop would process them
        // twice.
        return;
    }
}

QUuid DownloadManager::enqueueDownload(const DownloadRequest &request,
                                       const std::shared_ptr<TransferBatch> &batch) {
    DownloadTask task;
    task.filename = request.taskName;
    task.destinationURL = QUrl::fromLocalFile(request.destinationPath);
    const QUuid id = task.id;
    // The job and the row must exist before queue(), since begin() reads the job's request without
    // a null check and updates the task.
    addJob(id, request, batch);
    appendTask(task);
    // In the same turn, so a view never paints a task as waiting while a slot is free.
    queue(id);
    return id;
}

void DownloadManager::begin(const QUuid &id) {
    // A copy, because the job may end during the service call while its request is still being
    // used.
    const DownloadRequest r = job(id)->request;
    update(id, [](DownloadTask &t) { t.status = {DownloadPhase::downloading, {}}; });
    if (!m_service) {
        endJob(id, false);
        return;
    }
    // A non-empty share token picks the shared call. Both handlers are bound to the id, not a row,
    // because rows shift when tasks are removed.
    CallHandle call =
        r.shareToken.isEmpty()
            ? m_service->downloadFile(
                  {{u"token"_s, r.token}, {u"dir"_s, r.dir}, {u"filename"_s, r.filename}},
                  r.destinationPath, this, progressFor(id), completionFor(id))
            : m_service->downloadSharedFile(r.shareToken, r.destinationPath, this, progressFor(id),
                                            completionFor(id));
    // The call may have ended already (a destination that cannot be written).
    if (Job *running = job(id))
        running->call = call;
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

DownloadProgressHandler DownloadManager::progressFor(const QUuid &id) {
    return [this, id](double fraction, qint64 bytes) {
        const double rate = sampleRate(id, bytes);
        // The announced length, given back by the fraction; none when nothing was announced.
        const qint64 total = fraction > 0 ? qint64(std::llround(double(bytes) / fraction)) : -1;
        update(id, [fraction, bytes, total, rate](DownloadTask &t) {
            // A late report must not alter a task that has already ended, such as a cancelled one.
            if (isFinal(t.status.phase))
                return;
            t.progress = fraction;
            t.downloadedBytes = bytes;
            // A report of 1.0 fills in the total only when none is known; otherwise the earlier
            // value stays.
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
                // A task that was cancelled first stays cancelled even if its body arrived.
                if (isFinal(t.status.phase))
                    return;
                t.status = {DownloadPhase::completed, {}};
                // Set here as well, so that a download without an announced length also ends at
                // full progress.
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
        // Runs after the status is written, and also when the checks above left a finished task
        // alone.
        endJob(id, bool(result));
    };
}

} // namespace quorvel
