// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"
#include "service/APIService.h"
#include "transfers/DownloadSaveDialog.h"
#include "transfers/TransferBatch.h"
#include "transfers/TransferQueue.h"

#include <QList>
#include <QPointer>
#include <QStringList>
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
class DownloadManager
    : public TransferQueue<DownloadTask, DownloadRequest, DownloadPhase::downloading> {
    Q_OBJECT

public:
    // `service` and `saveDialog` must outlive the manager.
    DownloadManager(APIService *service, SaveDialog *saveDialog, QObject *parent = nullptr);

    Direction direction() const override { return Direction::Download; }
    QAbstractListModel *createListModel(QObject *parent) override;

    // Oldest first.
    const QList<DownloadTask> &downloads() const { return tasks(); }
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
                       const QString &token, const std::shared_ptr<TransferBatch> &batch = nullptr);
    // The door every download goes through once its destination is known. The task is listed
    // at once and waits for its turn; `batch` hears when it has ended.
    QUuid enqueueDownload(const DownloadRequest &request,
                          const std::shared_ptr<TransferBatch> &batch = nullptr);

    // The list edits under the names the panels know.
    Q_INVOKABLE void removeDownload(const QUuid &id) { removeTask(id); }
    Q_INVOKABLE void clearDownloads() { clearTasks(); }

private:
    void askWhereToSave(const QString &suggestedName, std::function<void(const QString &)> then);
    void begin(const QUuid &id) override;
    DownloadProgressHandler progressFor(const QUuid &id);
    DownloadHandler completionFor(const QUuid &id);

    QPointer<APIService> m_service;
    SaveDialog *m_saveDialog;
};

} // namespace quorvel
