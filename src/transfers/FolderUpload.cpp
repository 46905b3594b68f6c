#include "transfers/FolderUpload.h"

#include "browser/FolderPaths.h"
#include "service/APIService.h"
#include "transfers/UploadManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

QString parentOf(const QString &relative) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

void FolderUpload::start(UploadManager *uploads, APIService *service, const QString &localFolder,
                         const QString &token, const QString &dir,
                         std::shared_ptr<TransferBatch> batch) {
    auto *job = new FolderUpload(uploads, service, token, std::move(batch));
    job->scan(localFolder, dir);
    job->pump();
    job->finishIfDone();
}

FolderUpload::FolderUpload(UploadManager *uploads, APIService *service, const QString &token,
                           std::shared_ptr<TransferBatch> batch)
    : QObject(uploads)
    , m_uploads(uploads)
    , m_service(service)
    , m_token(token)
    , m_batch(std::move(batch)) {
    if (!m_batch)
        m_batch = TransferBatch::make();
    m_batch->hold();
}

FolderUpload::~FolderUpload() {
    m_batch->release();
}

void FolderUpload::scan(const QString &localFolder, const QString &dir) {
    const QFileInfo top(QDir::cleanPath(localFolder));
    m_localRoot = top.absolutePath();
    m_driveRoot = dir;
    const QString topName = top.fileName();
    const QDir root(m_localRoot);
    m_pending.append(topName);
    // Without FollowSymlinks the walk does not enter linked folders, and NoSymLinks leaves
    // linked files out.
    QDirIterator it(top.absoluteFilePath(),
                    QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden |
                        QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            continue;
        const QString relative = root.relativeFilePath(entry.absoluteFilePath());
        if (entry.isDir())
            m_pending.append(relative);
        else if (entry.isFile())
            m_filesIn[parentOf(relative)].append(entry.fileName());
    }
    // Parents sort before their children; files go in name order.
    std::sort(m_pending.begin(), m_pending.end());
    for (QStringList &names : m_filesIn)
        std::sort(names.begin(), names.end());
}

void FolderUpload::pump() {
    for (auto it = m_pending.begin();
         it != m_pending.end() && m_inFlight < kConcurrentFolders && m_service;) {
        const QString relative = *it;
        const QString parent = parentOf(relative);
        if (!parent.isEmpty() && !m_ready.contains(parent)) {
            ++it;
            continue;
        }
        it = m_pending.erase(it);
        ++m_inFlight;
        // A folder that is there already, or one the service refuses, is no reason to stop:
        // its files then stand or fall on their own.
        m_service->request<QString>(
            u"newDir.php"_s, {{u"token"_s, m_token}, {u"dir"_s, joinPath(m_driveRoot, relative)}},
            this, [this, relative](ServiceReply<QString>) {
                --m_inFlight;
                folderReady(relative);
                pump();
                finishIfDone();
            });
    }
    if (!m_service) {
        m_pending.clear();
        m_filesIn.clear();
    }
}

void FolderUpload::folderReady(const QString &relative) {
    m_ready.insert(relative);
    if (!m_uploads)
        return;
    const QStringList names = m_filesIn.take(relative);
    const QString target = joinPath(m_driveRoot, relative);
    const QDir local(QDir(m_localRoot).filePath(relative));
    for (const QString &name : names) {
        UploadRequest request;
        request.localPath = local.filePath(name);
        request.token = m_token;
        request.dir = target;
        request.name = name;
        request.refusalFails = true;
        m_uploads->enqueueUpload(request, m_batch);
    }
}

void FolderUpload::finishIfDone() {
    if (m_inFlight == 0 && m_pending.isEmpty())
        deleteLater();
}

} // namespace quorvel
