// SPDX-License-Identifier: Apache-2.0
#include "cli/UploadBatch.h"

#include "cli/CliContext.h"
#include "cli/DriveListing.h"
#include "cli/JsonOutput.h"
#include "cli/NextFreeName.h"
#include "cli/TerminalText.h"

#include "browser/FolderPaths.h"

#include <QDir>
#include <QSet>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

// Prepares and sends a batch of uploads and prints transfer results. resolveConflicts settles the
// names against one folder listing and then calls its continuation; uploadAll takes the shared
// list from the front, starting the next upload from the callback of the one before. Output is
// flushed after each result, so a reader on a pipe sees it as soon as that file is in.
void printTransfer(CliContext &context, const QString &drivePath, const QString &localPath,
                   qint64 bytes, bool renamed) {
    if (context.isJson())
        context.out() << QString::fromUtf8(transferJson(drivePath, localPath, bytes, renamed));
    else if (!localPath.isEmpty())
        context.out() << terminalSafe(QDir::toNativeSeparators(localPath)) << '\n';
    else if (!drivePath.isEmpty())
        context.out() << terminalSafe(drivePath) << '\n';
    context.out().flush();
}

void resolveConflicts(CliContext &context, const Invocation &invocation, Uploads uploads,
                      const QString &token, std::function<void()> next) {
    const bool noClobber = invocation.isSet(u"no-clobber"_s);
    const bool keepBoth = invocation.isSet(u"keep-both"_s);
    if ((!noClobber && !keepBoth) || uploads->isEmpty())
        return next();
    // The first entry's folder stands for the whole batch, which is why an empty list has to leave
    // above.
    const QString dir = uploads->first().dir;
    listFolder(context, token, dir,
               [&context, uploads, noClobber, next](const QList<FileInfo> &files) {
                   QSet<QString> taken;
                   for (const FileInfo &file : files)
                       taken.insert(file.filename);
                   for (Upload &upload : *uploads) {
                       if (taken.contains(upload.name)) {
                           // Returning here skips next, so none of the batch is sent, not even the
                           // entries already checked.
                           if (noClobber)
                               return context.usage(
                                   u"\"%1\" exists on the drive; --no-clobber keeps it"_s.arg(
                                       joinPath(upload.dir, upload.name)));
                           upload.name = nextFreeName(upload.name, [&taken](const QString &name) {
                               return taken.contains(name);
                           });
                           upload.renamed = true;
                       }
                       // Names given out count as taken for the rest of the batch: with
                       // --keep-both, two local files called a.txt from different folders become
                       // a.txt and a (1).txt.
                       taken.insert(upload.name);
                   }
                   next();
               });
}

void uploadAll(CliContext &context, Uploads uploads, const QString &token,
               std::function<void()> next) {
    if (uploads->isEmpty())
        return next();
    // Taken off the list before sending, so the list holds only what has not been started; the
    // copy keeps the renamed flag for the callback.
    const Upload upload = uploads->takeFirst();
    uploadFile(context, upload.local, token, upload.dir, upload.name,
               [&context, uploads, token, upload, next](const TransferResult &result) {
                   if (result.status != Success)
                       return context.finish(result.status);
                   printTransfer(context, result.path, QString(), result.bytes, upload.renamed);
                   uploadAll(context, uploads, token, next);
               });
}

} // namespace quorvel::cli
