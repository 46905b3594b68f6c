#pragma once

#include "transfers/TransferBatch.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel {

class APIService;
class UploadManager;

// Sends a local folder with everything below it into a drive folder: the folders are created
// through the folder operation, parents before children and a few at a time, and each file is
// queued for its own place as soon as its folder is there. Symbolic links are not followed.
// A name the service refuses fails that row only; the rest go on.
//
// It deletes itself once every folder has been asked for and every file queued.
class FolderUpload : public QObject {
public:
    static constexpr int kConcurrentFolders = 4;

    // `batch` is held open until every file is queued.
    static void start(UploadManager *uploads, APIService *service, const QString &localFolder,
                      const QString &token, const QString &dir,
                      std::shared_ptr<TransferBatch> batch);

private:
    FolderUpload(UploadManager *uploads, APIService *service, const QString &token,
                 std::shared_ptr<TransferBatch> batch);
    ~FolderUpload() override;

    void scan(const QString &localFolder, const QString &dir);
    void pump();
    void folderReady(const QString &relative);
    void finishIfDone();

    QPointer<UploadManager> m_uploads;
    QPointer<APIService> m_service;
    QString m_token;
    std::shared_ptr<TransferBatch> m_batch;
    QString m_localRoot;                   // the parent of the dropped folder
    QString m_driveRoot;                   // the drive folder it goes into
    QStringList m_pending;                 // folders to create, relative to m_localRoot
    QSet<QString> m_ready;                 // created (or already there)
    QHash<QString, QStringList> m_filesIn; // relative folder -> file names
    int m_inFlight = 0;
};

} // namespace quorvel
