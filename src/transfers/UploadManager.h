#pragma once

#include "model/TransferTasks.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace quorvel {

class APIService;

// The process-wide list of uploads and the uploads themselves. Lives on the main thread; every
// result of an upload is posted back to the event loop and applied there first in, first out,
// so a task is in the list before any progress or result for it is applied.
//
// Uploads cannot be cancelled: removing a task only hides it, and its completion still runs.
class UploadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY uploadsChanged)

public:
    // `service` null: APIService::shared() at the time of each upload.
    explicit UploadManager(APIService *service = nullptr, QObject *parent = nullptr);

    // Created on first use, with an empty list, for the rest of the run.
    static UploadManager *shared();

    // The service the uploads go to.
    APIService *service() const;

    const QList<UploadTask> &uploads() const { return m_uploads; }
    int count() const { return int(m_uploads.size()); }

    // Sends the file into the drive folder `dir` ("" for the root). The new task is appended by
    // a posted work item, so it is not in uploads() yet when this returns. `completion` runs on
    // the main thread after any reply, whatever its status and whether or not the task is still
    // listed; it does not run when the upload fails.
    // `remoteName`: the name on the drive when it is not the file's own ("Keep Both"); the row
    // shows the name the drive will list.
    void startUpload(const QString &filePath, const QString &token, const QString &dir,
                     std::function<void()> completion = {}, const QString &remoteName = {});
    // Rows for entries that were never sent: a skipped one, or one refused before sending.
    // Appended by a posted work item, as a started upload is.
    void appendSkipped(const QString &filename);
    void appendRefused(const QString &filename, const QString &message);

    // The drive names of the uploads into `dir` still on their way: not in a listing yet, but
    // taken all the same.
    QStringList namesSendingInto(const QString &dir) const;

    Q_INVOKABLE void removeUpload(const QUuid &id);
    // Removes every task that is not uploading, keeping the order of the rest.
    Q_INVOKABLE void clearUploads();

Q_SIGNALS:
    // Fine-grained changes, each sent right after the change, for list models.
    void uploadAppended(int row);
    void uploadUpdated(int row);
    void uploadRemoved(int row);
    // Any change of the list or of a task in it.
    void uploadsChanged();
    // An upload into `dir` has ended, well or not: a listing of `dir` taken before is stale.
    void uploadFinished(const QString &dir);

private:
    qsizetype indexOf(const QUuid &id) const;
    void append(const UploadTask &task);
    void applyProgress(const QUuid &id, double fraction);
    void applyCompleted(const QUuid &id);
    void applyFailed(const QUuid &id, const QString &message);
    void removeAt(qsizetype row);
    void postAppend(const UploadTask &task);
    void finishSending(const QUuid &id);

    struct Destination {
        QString dir;
        QString name;
    };

    QPointer<APIService> m_service;
    bool m_useShared = false;
    QList<UploadTask> m_uploads;
    // Uploads that have started and not yet ended, listed or not.
    QHash<QUuid, Destination> m_sending;
};

} // namespace quorvel
