// SPDX-License-Identifier: Apache-2.0
// get, put and get-shared.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DriveListing.h"
#include "cli/DrivePaths.h"
#include "cli/FolderTransfers.h"
#include "cli/JsonOutput.h"
#include "cli/NextFreeName.h"
#include "cli/StandardInput.h"
#include "cli/TerminalText.h"
#include "cli/Transfer.h"
#include "cli/UploadBatch.h"

#include "browser/FolderPaths.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Implements the get, put and get-shared commands and the table that offers them to the command
// line. Each handler checks the form of its arguments and only then starts work over the network.
// That work is asynchronous: the handler returns, and a callback later prints the result and ends
// the run through the context. Uploads pass through resolveConflicts before uploadAll, and both
// work on one shared list. Single-file downloads carry a LocalTarget whose mode says what happens
// to an existing file.
const QString kStandardStream = u"-"_s;
// The name a shared file goes by when the service's name cannot be had.
const QString kSharedFallbackName = u"Shared File"_s;

// Where a file named `name` goes: `local` itself, or inside it when it is a folder; the
// working folder when `local` is empty.
QString localDestination(const QString &local, const QString &name) {
    if (local.isEmpty())
        return QDir::current().filePath(name);
    // An existing folder receives the file under its own name; anything else, including a path
    // that does not exist yet, is taken as the file itself. With the name a.txt, an existing
    // folder out gives out/a.txt, while an absent out becomes a file called out.
    if (QFileInfo(local).isDir())
        return QDir(local).filePath(name);
    return local;
}

LocalTarget userNamedTarget(const Invocation &invocation, const QString &path) {
    if (path == kStandardStream)
        return {LocalTarget::Mode::StandardOutput, {}};
    return {invocation.isSet(u"no-clobber"_s) ? LocalTarget::Mode::NoClobber
                                              : LocalTarget::Mode::Replace,
            path};
}

// --no-clobber refuses before anything is sent.
bool refuseExisting(CliContext &context, const LocalTarget &target) {
    // Only NoClobber looks at the disk here. A true result means the usage error has been reported
    // and the caller must return without starting a transfer.
    if (target.mode != LocalTarget::Mode::NoClobber || !QFileInfo::exists(target.path))
        return false;
    context.usage(
        u"\"%1\" exists; --no-clobber keeps it"_s.arg(QDir::toNativeSeparators(target.path)));
    return true;
}

void get(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"get: name a file, not the root folder"_s);
    const QString local = invocation.arguments.value(1);
    if (invocation.isSet(u"recursive"_s)) {
        if (local == kStandardStream)
            return context.usage(u"get: a folder cannot go to standard output"_s);
        return getFolder(context, invocation, *path, local);
    }
    // The dash bypasses localDestination, which would join it to a folder of that name if one
    // existed and so hide it from userNamedTarget.
    const LocalTarget target = userNamedTarget(
        invocation, local == kStandardStream ? local : localDestination(local, path->name));
    if (refuseExisting(context, target))
        return;
    const auto token = context.requireToken();
    if (!token)
        return;
    // The callback can run after this function has returned, so the drive path is captured by
    // value. The renamed flag is a constant false because a target built here is never in FreeName
    // mode.
    downloadDriveFile(context, *token, *path, target,
                      [&context, drivePath = path->full()](const auto &result) {
                          // Bytes that went to standard output are all it gets.
                          if (result.status == Success && !result.path.isEmpty())
                              printTransfer(context, drivePath, result.path, result.bytes, false);
                          context.finish(result.status);
                      });
}

void putStandardInput(CliContext &context, const Invocation &invocation) {
    const auto target = entryPathFromArgument(invocation.arguments.value(1));
    if (invocation.arguments.size() != 2 || !target)
        return context.usage(u"put: standard input needs the name it gets: put - [DIR/]NAME"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    // The local path stays empty until the input has been spooled, but the list exists already so
    // that resolveConflicts can check and change the name.
    auto uploads = std::make_shared<QList<Upload>>(
        QList<Upload>{{QString(), target->folder, target->name, false}});
    // Reading waits for the conflict check: when --no-clobber refuses, the callback never runs and
    // standard input is left unread.
    resolveConflicts(context, invocation, uploads, *token, [&context, uploads, token = *token] {
        // The form must announce its length, so the input is spooled to a private file first.
        auto spool = spoolStandardInput(uploads->first().name);
        if (!spool)
            return context.fail(spool.error());
        // The completion callback holds the spooled input, which keeps it alive while uploadAll
        // works from its path. Ownership is shared because std::function needs a callable that can
        // be copied.
        std::shared_ptr<SpooledInput> held = std::move(*spool);
        uploads->first().local = held->path();
        uploadAll(context, uploads, token, [&context, held] { context.finish(Success); });
    });
}

void put(CliContext &context, const Invocation &invocation) {
    if (invocation.isSet(u"no-clobber"_s) && invocation.isSet(u"keep-both"_s))
        return context.usage(u"put: --no-clobber and --keep-both exclude each other"_s);
    if (invocation.arguments.first() == kStandardStream)
        return putStandardInput(context, invocation);
    if (invocation.isSet(u"recursive"_s))
        return putFolder(context, invocation);
    QStringList files = invocation.arguments;
    QString dir;
    // Like cp: with more than one argument the last is the folder, unless it is a local file.
    if (files.size() > 1 && !QFileInfo(files.last()).isFile())
        dir = folderPathFromArgument(files.takeLast());
    Uploads uploads = std::make_shared<QList<Upload>>();
    for (const QString &file : std::as_const(files)) {
        // The whole list is checked before the token is asked for, so one bad argument stops the
        // batch with nothing sent.
        if (QFileInfo(file).isDir())
            return context.usage(u"put: \"%1\" is a folder; -r uploads it"_s.arg(file));
        if (!QFileInfo(file).isFile())
            return context.usage(u"put: \"%1\" is not a readable file"_s.arg(file));
        uploads->append({file, dir, QFileInfo(file).fileName(), false});
    }
    const auto token = context.requireToken();
    if (!token)
        return;
    // Names changed by resolveConflicts are the ones uploadAll sends, since the list is shared.
    // Success is reported only after the last upload; a failed one ends the run inside uploadAll.
    resolveConflicts(context, invocation, uploads, *token, [&context, uploads, token = *token] {
        uploadAll(context, uploads, token, [&context] { context.finish(Success); });
    });
}

void getShared(CliContext &context, const Invocation &invocation) {
    const QString token = shareTokenFromLink(invocation.arguments.at(0));
    if (token.isEmpty())
        return context.usage(u"get-shared: the link has no token at its end"_s);
    const QString local = invocation.arguments.value(1);
    const auto fetch = [&context, token](const LocalTarget &target, const QString &label) {
        downloadShared(context, token, target, label,
                       [&context, target](const TransferResult &result) {
                           if (result.status == Success && !result.path.isEmpty())
                               printTransfer(context, QString(), result.path, result.bytes,
                                             result.path != target.path);
                           context.finish(result.status);
                       });
    };
    // A name the user typed is the user's to replace; a name the service chose never replaces.
    if (local == kStandardStream || (!local.isEmpty() && !QFileInfo(local).isDir())) {
        const LocalTarget target = userNamedTarget(invocation, local);
        if (refuseExisting(context, target))
            return;
        return fetch(target, QFileInfo(local).fileName());
    }
    const bool noClobber = invocation.isSet(u"no-clobber"_s);
    context.service()->getSharedFileMetadata(
        token, &context,
        [&context, local, fetch, noClobber](Expected<std::optional<QString>, ServiceError> name) {
            // The name is only a suggestion: a lookup that fails in any way loses only that.
            if (!name)
                context.notice(u"the shared file's name could not be looked up (%1); saving it "
                               "as \"%2\""_s.arg(name.error().description, kSharedFallbackName));
            // The core has made the name safe: a bare name, never a path.
            QString suggested = name ? name->value_or(QString()) : QString();
            if (suggested.isEmpty())
                suggested = kSharedFallbackName;
            const QDir folder(local.isEmpty() ? QDir::currentPath() : local);
            LocalTarget target{LocalTarget::Mode::FreeName, folder.filePath(suggested)};
            if (noClobber) {
                // With --no-clobber the suggested name is the only one accepted, and a file
                // already holding it ends the command before the download starts.
                target.mode = LocalTarget::Mode::NoClobber;
                if (refuseExisting(context, target))
                    return;
            } else {
                // Here local is empty or a folder, so localDestination joins the name to the same
                // place the predicate searched. If photo.jpg is there, the target becomes photo
                // (1).jpg; the mode stays FreeName.
                target.path = localDestination(
                    local, nextFreeName(suggested, [&folder](const QString &candidate) {
                        return QFileInfo::exists(folder.filePath(candidate));
                    }));
            }
            fetch(target, QFileInfo(target.path).fileName());
        });
}

QCommandLineOption noClobberOption(const QString &what) {
    return QCommandLineOption({u"n"_s, u"no-clobber"_s}, what);
}

} // namespace

// The entries are positional: the two numbers are the least and the most arguments, with -1 for no
// upper limit, and the flag after them says whether main must load a session first. get-shared
// sets it to false because it downloads with the token from its link.
QList<Command> transferCommands() {
    return {
        {u"get"_s,
         u"PATH [LOCAL|-]"_s,
         u"Download a file (into LOCAL, the working folder, or to standard output with -) and "
         "print where it went."_s,
         1,
         2,
         true,
         {noClobberOption(u"Refuse to replace a local file (exit status 2)."_s),
          QCommandLineOption({u"r"_s, u"recursive"_s},
                             u"Download a folder with everything in it."_s),
          jsonOption()},
         get},
        {u"put"_s,
         u"LOCAL... [DIR] | - [DIR/]NAME"_s,
         u"Upload files into DIR (the root by default; the last of two or more arguments), or "
         "standard input under NAME."_s,
         1,
         -1,
         true,
         {noClobberOption(u"Refuse when the drive's folder holds the name (exit status 2); "
                          "nothing is sent."_s),
          QCommandLineOption(u"keep-both"_s,
                             u"Upload a taken name under the next free one, \"name (1).ext\"."_s),
          QCommandLineOption({u"r"_s, u"recursive"_s},
                             u"Upload a local folder with everything in it."_s),
          jsonOption()},
         put},
        {u"get-shared"_s,
         u"LINK_OR_TOKEN [LOCAL|-]"_s,
         u"Download a shared file under the name the service gives it, never replacing a file: "
         "\"name (1).ext\" when the name is taken."_s,
         1,
         2,
         false,
         {noClobberOption(u"Refuse when the file exists (exit status 2)."_s), jsonOption()},
         getShared},
    };
}

} // namespace quorvel::cli
