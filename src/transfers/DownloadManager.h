// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"
#include "service/APIService.h"
#include "transfers/DownloadSaveDialog.h"
#include "transfers/TransferBatch.h"
#include "transfers/TransferRate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

namespace quorvel {

// One file to fetch, as the queue takes it: a file of a drive folder, or a shared file when
// `shareToken` is set.
struct DownloadRequest {
    QString taskName;        // the name the row shows
    QString destinationPath; // the local file, replaced only once the whole body has arrived
    QString token;
    QString dir;
    QString filename;
    QString shareToken;
};

// The list of downloads of one browser window, and the transfers behind it. Each download asks
// the save dialog for a file, then streams into it; the list shows its progress and outcome.
//
// Lives on the main thread. At most maxConcurrent() downloads run at once; the rest wait as
// pending tasks and start in order. A task can be cancelled, which leaves no file and leaves a
// file already at the destination as it was; removing a running task only hides it, and its
// file is still written.
class DownloadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY downloadsChanged)
    // Tasks queued or running, listed or not.
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    static constexpr int kDefaultMaxConcurrent = 4;

    // `service` and `saveDialog` must outlive the manager.
    DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent = nullptr);

    // Oldest first.
    const QList<DownloadTask> &downloads() const { return m_downloads; }
    int count() const { return int(m_downloads.size()); }
    int activeCount() const { return int(m_jobs.size()); }
    int runningCount() const { return m_running; }
    int maxConcurrent() const { return m_maxConcurrent; }
    void setMaxConcurrent(int max);
    // The row of the task with this id, or -1.
    int indexOf(const QUuid &id) const;
    SaveDialog *saveDialog() const { return m_saveDialog; }

    // A file of a drive folder: `filename` is its name there and also the task's name, whatever
    // name the user saves it under.
    Q_INVOKABLE void startDownload(const QString &filename, const QString &dir,
                                   const QString &token);
    // A file somebody shared; the dialog suggests the name the service gives for it, or
    // "Shared File", and the task is named after the file chosen.
    Q_INVOKABLE void startSharedDownload(const QString &token);
    // Several files of one folder: the user picks a local folder once and each file is saved
    // there under its own name, after asking before an existing file is replaced.
    Q_INVOKABLE void startDownloads(const QStringList &filenames, const QString &dir,
                                    const QString &token);
    // Each file of the drive folder `dir` saved into the local `folder` under its own name,
    // asking before an existing file there is replaced.
    void saveFilesInto(const QString &folder, const QStringList &filenames, const QString &dir,
                       const QString &token, std::shared_ptr<TransferBatch> batch = nullptr);
    // The door every download goes through once its destination is known. The task is listed
    // at once and waits for its turn; `batch` hears when it has ended.
    QUuid enqueueDownload(const DownloadRequest &request,
                          std::shared_ptr<TransferBatch> batch = nullptr);

    Q_INVOKABLE void removeDownload(const QUuid &id);
    // Removes every task that is not downloading.
    Q_INVOKABLE void clearDownloads();
    Q_INVOKABLE void cancelDownload(const QUuid &id);
    // Every queued and running download, listed or not (quitting).
    Q_INVOKABLE void cancelAll();

Q_SIGNALS:
    // Each is sent after the list has changed, with the row concerned.
    void downloadAdded(int row);
    void downloadChanged(int row);
    void downloadRemoved(int row);
    // After any of the above.
    void downloadsChanged();
    void activeCountChanged();

private:
    struct Job {
        DownloadRequest request;
        std::shared_ptr<TransferBatch> batch;
        CallHandle call;
        QElapsedTimer clock;
        TransferRate rate;
        bool started = false;
        bool cancelled = false;
    };

    void askWhereToSave(const QString &suggestedName, std::function<void(const QString &)> then);
    void update(const QUuid &id, const std::function<void(DownloadTask &)> &change);
    void removeAt(int row);
    void pump();
    void begin(const QUuid &id);
    void endJob(const QUuid &id, bool succeeded);
    DownloadProgressHandler progressFor(const QUuid &id);
    DownloadHandler completionFor(const QUuid &id);

    QPointer<APIService> m_service;
    SaveDialog *m_saveDialog;
    QList<DownloadTask> m_downloads;
    QHash<QUuid, Job> m_jobs;
    QList<QUuid> m_waiting;
    int m_running = 0;
    int m_maxConcurrent = kDefaultMaxConcurrent;
};

} // namespace quorvel
