// SPDX-License-Identifier: Apache-2.0
// get -r and put -r, one call at a time over the service's single-file operations.
#include "cli/FolderTransfers.h"

#include "cli/CliContext.h"
#include "cli/DriveListing.h"
#include "cli/TerminalText.h"
#include "cli/Transfer.h"
#include "cli/UploadBatch.h"

#include "browser/FolderPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// One file of a folder download: its drive path and where it lands.
struct Fetch {
    EntryPath source;
    QString local;
};

// State of one folder download, shared by the chain of callbacks that first walks the drive and
// then fetches. pendingFolders shrinks and grows during the walk; localFolders and files only grow
// until the fetching starts.
struct FolderDownload {
    QString token;
    LocalTarget::Mode mode = LocalTarget::Mode::Replace;
    QStringList pendingFolders; // drive folders still to list
    QString driveRoot;          // the folder asked for
    QString localRoot;          // where it lands
    QStringList localFolders;   // to create, parents first
    QList<Fetch> files;
};
using FolderDownloadPtr = std::shared_ptr<FolderDownload>;

// Maps a path below driveRoot to its place under localRoot; the 1 skips the slash. With driveRoot
// a/b, the path a/b/c/d.txt loses 4 characters and becomes c/d.txt under localRoot. driveRoot
// itself has no remainder, so walkDrive() handles it apart.
QString localFor(const FolderDownload &job, const QString &drivePath) {
    return QDir(job.localRoot).filePath(drivePath.mid(job.driveRoot.size() + 1));
}

// Downloads strictly one after another: the next file is taken only from the callback of the one
// before.
void fetchNext(CliContext &context, FolderDownloadPtr job) {
    if (job->files.isEmpty())
        return context.finish(Success);
    const Fetch fetch = job->files.takeFirst();
    downloadDriveFile(
        context, job->token, fetch.source, {job->mode, fetch.local},
        [&context, job, drivePath = fetch.source.full()](const TransferResult &result) {
            // The first failure ends the whole run with that file's status. Files fetched before
            // it stay where they are, and the rest are not tried.
            if (result.status != Success)
                return context.finish(result.status);
            printTransfer(context, drivePath, result.path, result.bytes, false);
            fetchNext(context, job);
        });
}

// Called once the file list is complete. The order matters: conflicts are looked for first, then
// the folders are made, then the files are fetched, so that a refusal leaves nothing behind.
void startFetching(CliContext &context, FolderDownloadPtr job) {
    // The mode also goes along with each download, but that alone would stop only at the first
    // clash, after other files had arrived. Testing all names up front makes --no-clobber all or
    // nothing for files that exist at this point.
    if (job->mode == LocalTarget::Mode::NoClobber) {
        for (const Fetch &fetch : std::as_const(job->files)) {
            if (QFileInfo::exists(fetch.local))
                return context.usage(u"\"%1\" exists; --no-clobber keeps it, and nothing was "
                                     "downloaded"_s.arg(QDir::toNativeSeparators(fetch.local)));
        }
    }
    // Creates empty drive folders too, as each listed folder has its entry here. mkpath() also
    // succeeds for a folder that exists, so a download can merge into an earlier one.
    for (const QString &folder : std::as_const(job->localFolders)) {
        if (!QDir().mkpath(folder))
            return context.fail(
                u"the folder \"%1\" cannot be created"_s.arg(QDir::toNativeSeparators(folder)));
    }
    fetchNext(context, job);
}

// Lists the drive folders breadth first, collecting every file before the first download.
void walkDrive(CliContext &context, FolderDownloadPtr job) {
    // Each call lists one folder and queues its subfolders at the end; an empty queue means that
    // the whole tree has been seen.
    if (job->pendingFolders.isEmpty())
        return startFetching(context, job);
    const QString folder = job->pendingFolders.takeFirst();
    // A folder is recorded when it is taken from the queue, which can only happen after its parent
    // was listed, so parents precede children.
    job->localFolders.append(folder == job->driveRoot ? job->localRoot : localFor(*job, folder));
    listFolder(context, job->token, folder, [&context, job, folder](const QList<FileInfo> &files) {
        for (const FileInfo &entry : files) {
            const QString path = joinPath(folder, entry.filename);
            if (entry.isfolder)
                job->pendingFolders.append(path);
            else
                job->files.append({{folder, entry.filename}, localFor(*job, path)});
        }
        walkDrive(context, job);
    });
}

} // namespace

// Looks the path up in its parent's listing first, because the path alone does not tell a file
// from a folder.
void getFolder(CliContext &context, const Invocation &invocation, const EntryPath &path,
               const QString &local) {
    const auto token = context.requireToken();
    if (!token)
        return;
    auto job = std::make_shared<FolderDownload>();
    job->token = *token;
    job->mode = invocation.isSet(u"no-clobber"_s) ? LocalTarget::Mode::NoClobber
                                                  : LocalTarget::Mode::Replace;
    job->driveRoot = path.full();
    // Like cp -r: into a folder that exists under the folder's own name, else as LOCAL itself.
    if (local.isEmpty())
        job->localRoot = QDir::current().filePath(path.name);
    else if (QFileInfo(local).isDir())
        job->localRoot = QDir(local).filePath(path.name);
    else
        job->localRoot = local;
    listFolder(context, *token, path.folder, [&context, job, path](const QList<FileInfo> &files) {
        const FileInfo *entry = findEntry(files, path.name);
        if (!entry) {
            context.err() << "quorvel-cli: \"" << terminalSafe(path.full())
                          << "\" does not exist\n";
            return context.finish(Refused);
        }
        // A file skips the walk, so localFolders stays empty and no folder is created for it. It
        // still passes the --no-clobber check in startFetching().
        if (!entry->isfolder) {
            // A file is fetched as get fetches it, into LOCAL's folder or as LOCAL.
            job->files.append({path, job->localRoot});
            return startFetching(context, job);
        }
        // The walk starts with the root as its only pending folder, and the rest follows from the
        // listings.
        job->pendingFolders.append(job->driveRoot);
        walkDrive(context, job);
    });
}

namespace {

// State of one folder upload, filled by putFolder() before the first request and then read folder
// by folder.
struct FolderUpload {
    QString token;
    // Drive folders to make sure of, parents first, and the uploads of each.
    QStringList folders;
    // Keyed by drive folder. A folder without files has no key but is still in folders, and the
    // list, not the hash, sets the order, since a QHash has none to rely on.
    QHash<QString, QList<Upload>> uploads;
};
using FolderUploadPtr = std::shared_ptr<FolderUpload>;

void uploadFolders(CliContext &context, const Invocation &invocation, FolderUploadPtr job,
                   qsizetype index);

// Makes sure the drive folder exists (an existing one is merged into), then sends its files.
void ensureFolder(CliContext &context, const Invocation &invocation, FolderUploadPtr job,
                  qsizetype index) {
    // The invocation is held by reference through all the callbacks below, so it must stay alive
    // until the run ends, unlike job, which the callbacks keep alive themselves.
    const QString folder = job->folders.at(index);
    // For a/b the slash is at 1, giving the parent a and the name b. For a alone it is -1, so the
    // parent is the empty root path and mid(0) keeps the whole name.
    const qsizetype slash = folder.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : folder.left(slash);
    const QString name = folder.mid(slash + 1);
    const auto sendFiles = [&context, &invocation, job, index, folder] {
        // value() gives an empty list for a folder without files and leaves the hash unchanged.
        // The copy sits behind a shared pointer so that resolveConflicts() and uploadAll() work on
        // the same list.
        auto uploads = std::make_shared<QList<Upload>>(job->uploads.value(folder));
        resolveConflicts(
            context, invocation, uploads, job->token, [&context, &invocation, job, index, uploads] {
                uploadAll(context, uploads, job->token, [&context, &invocation, job, index] {
                    // Moves on only when this folder's uploads are done, so two folders are never
                    // in progress together.
                    uploadFolders(context, invocation, job, index + 1);
                });
            });
    };
    listFolder(context, job->token, parent,
               [&context, job, folder, name, sendFiles](const QList<FileInfo> &files) {
                   if (const FileInfo *entry = findEntry(files, name)) {
                       if (!entry->isfolder) {
                           context.err() << "quorvel-cli: \"" << terminalSafe(folder)
                                         << "\" exists on the drive and is not a folder\n";
                           return context.finish(Refused);
                       }
                       return sendFiles();
                   }
                   // The folder is missing, so it is created first, and the files are sent only
                   // once the service has accepted it. This relies on its parent being there,
                   // which the order of folders provides for everything below the upload's root.
                   context.service()->request<QString>(
                       u"newDir.php"_s, {{u"token"_s, job->token}, {u"dir"_s, folder}}, &context,
                       [&context, sendFiles](ServiceReply<QString> reply) {
                           if (context.accept(reply, u"The folder cannot be created"_s))
                               sendFiles();
                       });
               });
}

void uploadFolders(CliContext &context, const Invocation &invocation, FolderUploadPtr job,
                   qsizetype index) {
    // Past the last index every folder has been handled, and this is where a successful upload
    // ends.
    if (index >= job->folders.size())
        return context.finish(Success);
    ensureFolder(context, invocation, job, index);
}

} // namespace

// Collects the whole local tree before the first request, so files that appear later are not part
// of the upload.
void putFolder(CliContext &context, const Invocation &invocation) {
    const QStringList &arguments = invocation.arguments;
    if (arguments.size() > 2)
        return context.usage(u"put -r: one local folder and at most one drive folder"_s);
    const QFileInfo localRoot(arguments.at(0));
    if (!localRoot.isDir())
        return context.usage(u"put -r: \"%1\" is not a local folder"_s.arg(arguments.at(0)));
    // The folder keeps its own name on the drive; the file system root has none, so it is refused.
    const QString rootName = QDir(localRoot.absoluteFilePath()).dirName();
    if (rootName.isEmpty())
        return context.usage(u"put -r: the local folder has no name to give on the drive"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    auto job = std::make_shared<FolderUpload>();
    job->token = *token;
    // Uploading photos to backup gives backup/photos. The file photos/2024/a.jpg then has the
    // relative path 2024/a.jpg and is filed under backup/photos/2024.
    const QString driveRoot = joinPath(folderPathFromArgument(arguments.value(1)), rootName);
    const QDir base(localRoot.absoluteFilePath());
    job->folders.append(driveRoot);
    // Hidden entries are asked for explicitly, as the iterator would leave them out. Links to
    // folders are not descended into, so a link back to a parent cannot make the walk endless.
    QDirIterator walk(base.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    QStringList subfolders;
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        const QString relative = base.relativeFilePath(entry.filePath());
        const QString drivePath = driveRoot + u'/' + relative;
        if (entry.isDir()) {
            // Recorded even when it turns out to be empty, so that empty folders are created on
            // the drive as well.
            subfolders.append(drivePath);
            continue;
        }
        if (!entry.isFile())
            continue;
        const qsizetype slash = drivePath.lastIndexOf(u'/');
        job->uploads[drivePath.left(slash)].append(
            {entry.filePath(), drivePath.left(slash), entry.fileName(), false});
    }
    // Parents before their children: a path sorts after every path it starts with.
    subfolders.sort();
    // Added after driveRoot, which must stay first because all the others lie inside it.
    job->folders += subfolders;
    // The iterator promises no order, so sorting by name makes the uploads within a folder run in
    // the same order each time.
    for (QList<Upload> &files : job->uploads)
        std::sort(files.begin(), files.end(),
                  [](const Upload &a, const Upload &b) { return a.name < b.name; });
    uploadFolders(context, invocation, job, 0);
}

} // namespace quorvel::cli
