// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"
#include "transfers/TransferBatch.h"
#include "transfers/TransferQueue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

namespace quorvel {

class APIService;

// One file to send, as the queue takes it.
struct UploadRequest {
    QString localPath;
    QString token;
    QString dir;  // the drive folder, "" for the root
    QString name; // the name on the drive; empty: the file's own name
    // A reply whose envelope reports failure fails the row (files of a folder), instead of
    // counting as done like any other reply.
    bool refusalFails = false;
};

// The process-wide list of uploads and the uploads themselves. Lives on the main thread; every
// result of an upload is posted back to the event loop and applied there first in, first out,
// so a task is in the list before any progress or result for it is applied.
//
// At most maxConcurrent() uploads run at once; the rest wait as pending tasks and start in the
// order they were queued. A task can be cancelled; removing a running task only hides it.
class UploadManager : public TransferQueue<UploadTask, UploadRequest, UploadPhase::uploading> {
    Q_OBJECT

public:
    // `service` null: APIService::shared() at the time of each upload.
    explicit UploadManager(APIService *service = nullptr, QObject *parent = nullptr);

    // Created on first use, with an empty list, for the rest of the run.
    static UploadManager *shared();

    // The service the uploads go to.
    APIService *service() const;

    Direction direction() const override { return Direction::Upload; }
    QAbstractListModel *createListModel(QObject *parent) override;

    const QList<UploadTask> &uploads() const { return tasks(); }

    // Sends the file into the drive folder `dir` ("" for the root). The new task is appended by
    // a posted work item, so it is not in uploads() yet when this returns. `completion` runs on
    // the main thread after any reply, whatever its status and whether or not the task is still
    // listed; it does not run when the upload fails or is cancelled.
    void startUpload(const QString &filePath, const QString &token, const QString &dir,
                     std::function<void()> completion = {});
    // Rows for entries that were never sent: a skipped one, or one refused before sending.
    // Appended by a posted work item, as a started upload is.
    void appendSkipped(const QString &filename);
    void appendRefused(const QString &filename, const QString &message);

    // The drive names of the uploads into `dir` still on their way: not in a listing yet, but
    // taken all the same.
    QStringList namesSendingInto(const QString &dir) const;

    // The one door every file of a batch goes through. The task is appended by a posted work
    // item and waits for its turn; `batch` hears when it has ended. A `request.name` other than
    // the file's own ("Keep Both") is the name sent and the one the row shows.
    QUuid enqueueUpload(const UploadRequest &request,
                        const std::shared_ptr<TransferBatch> &batch = nullptr);

    // The list edits under the names the panels know.
    Q_INVOKABLE void removeUpload(const QUuid &id) { removeTask(id); }
    Q_INVOKABLE void clearUploads() { clearTasks(); }

Q_SIGNALS:
    // An upload into `dir` has ended, well or not: a listing of `dir` taken before is stale.
    void uploadFinished(const QString &dir);

private:
    void begin(const QUuid &id) override;
    // One that never started changed nothing on the drive.
    void jobEnded(const Job &job) override;
    void applyProgress(const QUuid &id, double fraction, qint64 sent, qint64 total);
    void applyCompleted(const QUuid &id);
    void applyFailed(const QUuid &id, const QString &message);
    void postAppend(const UploadTask &task);

    QPointer<APIService> m_service;
    bool m_useShared = false;
};

} // namespace quorvel
