#include "transfers/DownloadManager.h"

#include "transfers/TransferLog.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quorvel {

DownloadManager::DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_saveDialog(saveDialog) {
    Q_ASSERT(service);
    Q_ASSERT(saveDialog);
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
        const QUuid id = addTask(filename, path);
        if (!m_service)
            return;
        m_service->downloadFile({{u"token"_s, token}, {u"dir"_s, dir}, {u"filename"_s, filename}},
                                path, this, progressFor(id), completionFor(id));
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
                const QUuid id = addTask(QFileInfo(path).fileName(), path);
                if (!m_service)
                    return;
                m_service->downloadSharedFile(token, path, this, progressFor(id),
                                              completionFor(id));
            });
        });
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

QUuid DownloadManager::addTask(const QString &filename, const QString &path) {
    DownloadTask task;
    task.filename = filename;
    task.destinationURL = QUrl::fromLocalFile(path);
    const QUuid id = task.id;
    m_downloads.append(std::move(task));
    Q_EMIT downloadAdded(int(m_downloads.size()) - 1);
    Q_EMIT downloadsChanged();
    // In the same turn, so a view never paints the task as pending.
    update(id, [](DownloadTask &t) { t.status = {DownloadPhase::downloading, {}}; });
    return id;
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
    m_downloads.removeAt(row);
    Q_EMIT downloadRemoved(row);
    Q_EMIT downloadsChanged();
}

DownloadProgressHandler DownloadManager::progressFor(const QUuid &id) {
    return [this, id](double fraction, qint64 bytes) {
        update(id, [fraction, bytes](DownloadTask &t) {
            t.progress = fraction;
            t.downloadedBytes = bytes;
        });
    };
}

DownloadHandler DownloadManager::completionFor(const QUuid &id) {
    return [this, id](Expected<DownloadResult, ServiceError> result) {
        if (result) {
            update(id, [](DownloadTask &t) {
                t.status = {DownloadPhase::completed, {}};
                t.progress = 1.0;
            });
        } else {
            qCDebug(lcTransfers, "Download %s failed: %s", qPrintable(id.toString()),
                    qPrintable(result.error().description));
            // Progress and bytes keep their last reported values.
            update(id, [&](DownloadTask &t) {
                t.status = DownloadStatus::failed(result.error().description);
            });
        }
    };
}

} // namespace quorvel
