// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/TransferTasks.h"
#include "service/CallHandle.h"
#include "transfers/TransferBatch.h"
#include "transfers/TransferRate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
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
class UploadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY uploadsChanged)
    // Tasks queued or running, listed or not.
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    static constexpr int kDefaultMaxConcurrent = 4;

    // `service` null: APIService::shared() at the time of each upload.
    explicit UploadManager(APIService *service = nullptr, QObject *parent = nullptr);

    // Created on first use, with an empty list, for the rest of the run.
    static UploadManager *shared();

    // The service the uploads go to.
    APIService *service() const;

    const QList<UploadTask> &uploads() const { return m_uploads; }
    int count() const { return int(m_uploads.size()); }
    int activeCount() const { return int(m_jobs.size()); }
    int runningCount() const { return m_running; }
    int maxConcurrent() const { return m_maxConcurrent; }
    void setMaxConcurrent(int max);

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
                        std::shared_ptr<TransferBatch> batch = nullptr);

    Q_INVOKABLE void removeUpload(const QUuid &id);
    // Removes every task that is not uploading, keeping the order of the rest.
    Q_INVOKABLE void clearUploads();
    // Stops a waiting or running upload: it closes its connection at once and the task shows
    // as cancelled. Finished tasks stay as they are.
    Q_INVOKABLE void cancelUpload(const QUuid &id);
    // Every queued and running upload, listed or not (quitting).
    Q_INVOKABLE void cancelAll();

Q_SIGNALS:
    // Fine-grained changes, each sent right after the change, for list models.
    void uploadAppended(int row);
    void uploadUpdated(int row);
    void uploadRemoved(int row);
    // Any change of the list or of a task in it.
    void uploadsChanged();
    void activeCountChanged();
    // An upload into `dir` has ended, well or not: a listing of `dir` taken before is stale.
    void uploadFinished(const QString &dir);

private:
    struct Job {
        UploadRequest request;
        std::shared_ptr<TransferBatch> batch;
        CallHandle call;
        QElapsedTimer clock;
        TransferRate rate;
        bool started = false;
        bool cancelled = false;
    };

    qsizetype indexOf(const QUuid &id) const;
    void append(const UploadTask &task);
    void pump();
    void begin(const QUuid &id);
    // The job has ended one way or another; its slot goes to the next waiting one.
    void endJob(const QUuid &id, bool succeeded);
    void applyProgress(const QUuid &id, double fraction, qint64 sent, qint64 total);
    void applyCompleted(const QUuid &id);
    void applyFailed(const QUuid &id, const QString &message);
    void applyCancelled(const QUuid &id);
    void removeAt(qsizetype row);
    // Drops a job that has not started: removing or clearing its task leaves nothing to hide.
    void dropWaiting(const QUuid &id);
    void postAppend(const UploadTask &task);

    QPointer<APIService> m_service;
    bool m_useShared = false;
    QList<UploadTask> m_uploads;
    // Uploads queued or running, listed or not.
    QHash<QUuid, Job> m_jobs;
    QList<QUuid> m_waiting; // in queue order
    int m_running = 0;
    int m_maxConcurrent = kDefaultMaxConcurrent;
};

} // namespace quorvel
