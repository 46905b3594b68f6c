#include "transfers/UploadManager.h"

#include "service/APIService.h"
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
    for (const Destination &to : m_sending) {
        if (to.dir == dir)
            names.append(to.name);
    }
    return names;
}

void UploadManager::finishSending(const QUuid &id) {
    const auto found = m_sending.constFind(id);
    if (found == m_sending.constEnd())
        return;
    const QString dir = found->dir;
    m_sending.erase(found);
    Q_EMIT uploadFinished(dir);
}

void UploadManager::startUpload(const QString &filePath, const QString &token, const QString &dir,
                                std::function<void()> completion, const QString &remoteName) {
    UploadTask task;
    task.filename = remoteName.isEmpty() ? QFileInfo(filePath).fileName() : remoteName;
    const QUuid id = task.id;
    m_sending.insert(id, {dir, task.filename});

    // Posted before anything else about this task, so every later work item finds it listed.
    postAppend(task);

    // Every result is posted too rather than applied in the callback, keeping one queue in order.
    const auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };

    APIService *api = service();
    if (!api) {
        post([this, id] {
            applyFailed(id, u"The drive service is not available."_s);
            finishSending(id);
        });
        return;
    }
    api->upload(
        filePath, token, dir, this,
        [this, id, post](double fraction) {
            post([this, id, fraction] { applyProgress(id, fraction); });
        },
        [this, id, post, completion = std::move(completion)](const ServiceReply<QString> &reply) {
            // The envelope is not examined: any reply completes the upload.
            if (!reply) {
                post([this, id, message = reply.error().description] {
                    applyFailed(id, message);
                    finishSending(id);
                });
                return;
            }
            post([this, id, completion] {
                applyCompleted(id);
                finishSending(id);
                if (completion)
                    completion();
            });
        },
        remoteName);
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

void UploadManager::applyProgress(const QUuid &id, double fraction) {
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    UploadTask &task = m_uploads[row];
    task.progress = fraction;
    task.status = {UploadPhase::uploading, {}};
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::applyCompleted(const QUuid &id) {
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    UploadTask &task = m_uploads[row];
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
    // The progress keeps its last reported value.
    m_uploads[row].status = UploadStatus::failed(message);
    Q_EMIT uploadUpdated(int(row));
    Q_EMIT uploadsChanged();
}

void UploadManager::removeAt(qsizetype row) {
    m_uploads.removeAt(row);
    Q_EMIT uploadRemoved(int(row));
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
