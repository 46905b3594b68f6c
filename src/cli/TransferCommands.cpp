// get, put and get-shared.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DrivePaths.h"
#include "cli/Transfer.h"

#include "browser/FolderPaths.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Where a file named `name` goes: `local` itself, or inside it when it is a folder; the
// working folder when `local` is empty.
QString localDestination(const QString &local, const QString &name) {
    if (local.isEmpty())
        return QDir::current().filePath(name);
    if (QFileInfo(local).isDir())
        return QDir(local).filePath(name);
    return local;
}

void finishSaved(CliContext &context, const QString &destination, int status) {
    if (status == Success)
        context.out() << QDir::toNativeSeparators(destination) << '\n';
    context.finish(status);
}

void get(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"get: name a file, not the root folder"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    const QString destination = localDestination(invocation.arguments.value(1), path->name);
    downloadToFile(context, u"download.php"_s, false,
                   {{u"token"_s, *token}, {u"dir"_s, path->folder}, {u"filename"_s, path->name}},
                   destination, path->name, [&context, destination](int status) {
                       finishSaved(context, destination, status);
                   });
}

// Sends the files one after another; the first failure ends the run.
void uploadFrom(CliContext &context, std::shared_ptr<QStringList> files, const QString &token,
                const QString &dir) {
    if (files->isEmpty())
        return context.finish(Success);
    const QString file = files->takeFirst();
    uploadFile(context, file, token, dir, [&context, files, token, dir](int status) {
        if (status != Success)
            return context.finish(status);
        uploadFrom(context, files, token, dir);
    });
}

void put(CliContext &context, const Invocation &invocation) {
    QStringList files = invocation.arguments;
    QString dir;
    // Like cp: with more than one argument the last is the folder, unless it is a local file.
    if (files.size() > 1 && !QFileInfo(files.last()).isFile())
        dir = folderPathFromArgument(files.takeLast());
    for (const QString &file : std::as_const(files)) {
        if (!QFileInfo(file).isFile())
            return context.usage(u"put: \"%1\" is not a readable file"_s.arg(file));
    }
    const auto token = context.requireToken();
    if (!token)
        return;
    uploadFrom(context, std::make_shared<QStringList>(files), *token, dir);
}

void getShared(CliContext &context, const Invocation &invocation) {
    const QString token = shareTokenFromLink(invocation.arguments.at(0));
    if (token.isEmpty())
        return context.usage(u"get-shared: the link has no token at its end"_s);
    const QString local = invocation.arguments.value(1);
    const auto fetch = [&context, token](const QString &destination) {
        downloadToFile(context, u"shareFile.php"_s, true, {{u"token"_s, token}}, destination,
                       QFileInfo(destination).fileName(), [&context, destination](int status) {
                           finishSaved(context, destination, status);
                       });
    };
    if (!local.isEmpty() && !QFileInfo(local).isDir())
        return fetch(local);
    context.service()->getSharedFileMetadata(
        token, &context,
        [&context, local, fetch](Expected<std::optional<QString>, ServiceError> name) {
            if (!name)
                return context.failWith(name.error());
            // The core has made the name safe: a bare name, never a path.
            const QString suggested = name->value_or(QString());
            fetch(localDestination(local, suggested.isEmpty() ? u"Shared File"_s : suggested));
        });
}

} // namespace

QList<Command> transferCommands() {
    return {
        {u"get"_s,
         u"PATH [LOCAL]"_s,
         u"Download a file (into LOCAL, or the working folder) and print where it went."_s,
         1,
         2,
         true,
         {},
         get},
        {u"put"_s,
         u"LOCAL... [DIR]"_s,
         u"Upload files into DIR (the root by default; the last of two or more arguments)."_s,
         1,
         -1,
         true,
         {},
         put},
        {u"get-shared"_s,
         u"LINK_OR_TOKEN [LOCAL]"_s,
         u"Download a shared file under the name the service gives it."_s,
         1,
         2,
         false,
         {},
         getShared},
    };
}

} // namespace quorvel::cli
