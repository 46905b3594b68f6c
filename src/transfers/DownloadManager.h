#pragma once

#include "model/TransferTasks.h"
#include "service/APIService.h"
#include "transfers/DownloadSaveDialog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace quorvel {

// The list of downloads of one browser window, and the transfers behind it. Each download asks
// the save dialog for a file, then streams into it; the list shows its progress and outcome.
//
// Lives on the main thread. Transfers cannot be cancelled: removing a task only hides it, and
// its file is still written.
class DownloadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY downloadsChanged)

public:
    // `service` and `saveDialog` must outlive the manager.
    DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent = nullptr);

    // Oldest first.
    const QList<DownloadTask> &downloads() const { return m_downloads; }
    int count() const { return int(m_downloads.size()); }
    // The row of the task with this id, or -1.
    int indexOf(const QUuid &id) const;

    // A file of a drive folder: `filename` is its name there and also the task's name, whatever
    // name the user saves it under.
    Q_INVOKABLE void startDownload(const QString &filename, const QString &dir,
                                   const QString &token);
    // A file somebody shared; the dialog suggests the name the service gives for it, or
    // "Shared File", and the task is named after the file chosen.
    Q_INVOKABLE void startSharedDownload(const QString &token);
    Q_INVOKABLE void removeDownload(const QUuid &id);
    // Removes every task that is not downloading.
    Q_INVOKABLE void clearDownloads();

Q_SIGNALS:
    // Each is sent after the list has changed, with the row concerned.
    void downloadAdded(int row);
    void downloadChanged(int row);
    void downloadRemoved(int row);
    // After any of the above.
    void downloadsChanged();

private:
    void askWhereToSave(const QString &suggestedName, std::function<void(const QString &)> then);
    QUuid addTask(const QString &filename, const QString &path);
    void update(const QUuid &id, const std::function<void(DownloadTask &)> &change);
    void removeAt(int row);
    DownloadProgressHandler progressFor(const QUuid &id);
    DownloadHandler completionFor(const QUuid &id);

    QPointer<APIService> m_service;
    SaveDialog *m_saveDialog;
    QList<DownloadTask> m_downloads;
};

} // namespace quorvel
