// SPDX-License-Identifier: Apache-2.0
// ls, tree, mkdir, mv and rm.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DriveListing.h"
#include "cli/DrivePaths.h"
#include "cli/JsonOutput.h"
#include "cli/ListingFormat.h"
#include "cli/TerminalText.h"

#include "browser/FolderPaths.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Runs an operation that answers with a message only; success prints nothing.
void simpleCall(CliContext &context, const QString &endpoint, const Params &params,
                const QString &fallback, std::function<void()> next = {}) {
    // Both callbacks hold context by reference, so it must outlive the reply. The fallback text
    // and next are copied, because this function may have returned by the time the reply is
    // handled.
    context.service()->request<QString>(endpoint, params, &context,
                                        [&context, fallback, next](ServiceReply<QString> reply) {
                                            // Nothing here finishes the run on a rejected reply;
                                            // that is left to accept(), and next is not called.
                                            if (!context.accept(reply, fallback))
                                                return;
                                            // A given next takes over the duty to end the run.
                                            // Finishing here as well would end a chain such as
                                            // mkdir -p after its first new folder.
                                            if (next)
                                                return next();
                                            context.finish(Success);
                                        });
}

// With no argument, value(0) yields an empty string instead of failing as at(0) would, and that
// stands for the root folder.
void list(CliContext &context, const Invocation &invocation) {
    const auto token = context.requireToken();
    if (!token)
        return;
    const Params params{{u"token"_s, *token},
                        {u"dir"_s, folderPathFromArgument(invocation.arguments.value(0))}};
    context.service()->request<ViewAllData>(
        u"viewAll.php"_s, params, &context, [&context](ServiceReply<ViewAllData> reply) {
            // An absent or unreadable listing must not look like an empty folder.
            const ViewAllData *listing =
                context.acceptPayload(reply, u"The folder cannot be listed"_s, u"folder listing"_s);
            // A null listing means that acceptPayload() turned the reply down, so neither output
            // form is printed and Success is not reported.
            if (!listing)
                return;
            if (context.isJson())
                context.out() << QString::fromUtf8(listingJson(*listing));
            else
                context.out() << longListing(*listing);
            context.finish(Success);
        });
}

void tree(CliContext &context, const Invocation &) {
    const auto token = context.requireToken();
    if (!token)
        return;
    context.service()->dirList(
        *token, &context, [&context](ServiceReply<DirectoryStructure> reply) {
            const DirectoryStructure *structure =
                context.acceptPayload(reply, u"The folder tree cannot be read"_s, u"folder tree"_s);
            if (!structure)
                return;
            // The reply can be accepted and still lack its tree, since the field is optional. It
            // is tested before either dereference below, and a missing tree fails the run instead
            // of being drawn as an empty drive.
            if (!structure->structure)
                return context.fail(u"the service sent no folder tree"_s);
            if (context.isJson())
                context.out() << QString::fromUtf8(treeJson(*structure->structure));
            else
                context.out() << treeText(*structure->structure);
            context.finish(Success);
        });
}

// mkdir -p: each missing folder from the root down, the existing ones kept.
void makeParents(CliContext &context, const QString &token, std::shared_ptr<QStringList> remaining,
                 const QString &made) {
    // Each round takes one name off the shared list, so an empty list means that the whole path is
    // in place. For a/b/c where only a exists, the rounds list the root and find a, list a and
    // create a/b, then list a/b and create a/b/c.
    if (remaining->isEmpty())
        return context.finish(Success);
    // The list is shared through the pointer, not copied, so the name taken here is also gone for
    // the round started from the callbacks. Taking it before the request is what makes the
    // recursion end.
    const QString name = remaining->takeFirst();
    // Here made is the folder reached so far, empty for the root. It is captured by value although
    // it arrives as a reference, because the caller's string may be gone when the listing arrives.
    listFolder(context, token, made, [&context, token, remaining, made, name](const auto &files) {
        const QString path = joinPath(made, name);
        if (const FileInfo *entry = findEntry(files, name)) {
            if (!entry->isfolder) {
                context.err() << "quorvel-cli: \"" << terminalSafe(path)
                              << "\" exists and is not a folder\n";
                // A file in the middle of the path stops the run, with the names after it
                // untouched. Folders created in earlier rounds stay.
                return context.finish(Refused);
            }
            return makeParents(context, token, remaining, path);
        }
        simpleCall(context, u"newDir.php"_s, {{u"token"_s, token}, {u"dir"_s, path}},
                   u"The folder cannot be created"_s, [&context, token, remaining, path] {
                       // The next level is started only after the service has accepted this
                       // folder, so a parent exists before anything is looked up or created inside
                       // it.
                       makeParents(context, token, remaining, path);
                   });
    });
}

// Without --parents this is a single newDir.php call for the full path, and the service decides
// about a missing parent or a taken name. With it, makeParents() checks level by level.
void makeFolder(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    const bool parents = invocation.isSet(u"parents"_s);
    if (!path) {
        // The root exists already, which --parents treats as success, so this ends before a token
        // is needed.
        if (parents)
            return context.finish(Success);
        return context.usage(u"mkdir: the root folder exists already"_s);
    }
    const auto token = context.requireToken();
    if (!token)
        return;
    // The path a/b becomes the list a, b, and the empty string is the root from which the walk
    // starts.
    if (parents)
        return makeParents(context, *token, std::make_shared<QStringList>(path->full().split(u'/')),
                           QString());
    simpleCall(context, u"newDir.php"_s, {{u"token"_s, *token}, {u"dir"_s, path->full()}},
               u"The folder cannot be created"_s);
}

// Where mv puts the entry: a bare name renames it in its folder; a path with "/" is a path from
// the root; a path ending in "/" (or "/" alone, the root) is a folder the entry moves into
// under its own name.
std::optional<QString> moveTarget(const EntryPath &source, const QString &destination) {
    // An empty destination has to be caught first: it contains no slash, so it would otherwise
    // pass for a bare new name and be joined to the source folder.
    if (destination.isEmpty())
        return std::nullopt;
    // The trailing slash is tested before the test for any slash, since such a path also contains
    // one. For the source a/b.txt, the destination x/ gives x/b.txt, c.txt gives a/c.txt, and
    // x/c.txt stays x/c.txt.
    if (destination.endsWith(u'/'))
        return joinPath(folderPathFromArgument(destination), source.name);
    if (!destination.contains(u'/'))
        return joinPath(source.folder, destination);
    const auto target = entryPathFromArgument(destination);
    if (!target)
        return std::nullopt;
    return target->full();
}

void move(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"mv: the root folder cannot be moved"_s);
    // Both paths are checked before the token is asked for, so a usage error is reported without
    // one. Whether the target is already taken is not checked here; the service answers that.
    const auto target = moveTarget(*path, invocation.arguments.at(1));
    if (!target)
        return context.usage(u"mv: name where the entry goes: a new name, a path, or a folder "
                             "ending in \"/\""_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    simpleCall(context, u"rename.php"_s,
               {{u"token"_s, *token}, {u"original"_s, path->full()}, {u"rename"_s, *target}},
               u"The entry cannot be moved"_s);
}

void remove(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"rm: the root folder cannot be deleted"_s);
    const bool recursive = invocation.isSet(u"recursive"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    // Built before the listing is requested and copied into its callback, so the delete names the
    // same entry that was looked up. The call takes the name and its folder apart, unlike mkdir
    // and mv, which send full paths.
    const Params params{
        {u"token"_s, *token}, {u"filename"_s, path->name}, {u"dir"_s, path->folder}};
    // A folder goes with everything in it, so it takes -r; the listing tells which it is.
    listFolder(context, *token, path->folder,
               [&context, params, recursive, path = *path](const QList<FileInfo> &files) {
                   const FileInfo *entry = findEntry(files, path.name);
                   // Only an entry known to be a folder is held back. If the listing does not have
                   // the name, the request is still sent and the service's answer decides the
                   // outcome.
                   if (entry && entry->isfolder && !recursive)
                       return context.usage(u"rm: \"%1\" is a folder; -r deletes it with "
                                            "everything in it"_s.arg(path.full()));
                   simpleCall(context, u"delete.php"_s, params, u"The entry cannot be deleted"_s);
               });
}

} // namespace

// The two numbers in each entry bound the argument count. mkdir, mv and rm read their arguments
// with at(), which needs them to be present, so lowering a minimum means changing the handler too.
// The long option names must match the strings the handlers pass to isSet().
QList<Command> folderCommands() {
    return {
        {u"ls"_s,
         u"[DIR]"_s,
         u"List a folder (the root by default): kind, sharing, size, date, name."_s,
         0,
         1,
         true,
         {QCommandLineOption(u"json"_s, u"Print the listing as JSON with every field."_s)},
         list},
        {u"tree"_s, {}, u"Draw the drive's folder tree."_s, 0, 0, true, {jsonOption()}, tree},
        {u"mkdir"_s,
         u"PATH"_s,
         u"Create a folder."_s,
         1,
         1,
         true,
         {QCommandLineOption({u"p"_s, u"parents"_s},
                             u"Create missing parents; an existing folder is no error."_s)},
         makeFolder},
        {u"mv"_s,
         u"PATH NEWNAME|NEWPATH|FOLDER/"_s,
         u"Rename an entry, or move it to another folder."_s,
         2,
         2,
         true,
         {},
         move},
        {u"rm"_s,
         u"PATH"_s,
         u"Delete a file, or a folder with its contents with -r."_s,
         1,
         1,
         true,
         {QCommandLineOption({u"r"_s, u"recursive"_s}, u"Delete a folder and everything in it."_s)},
         remove},
    };
}

} // namespace quorvel::cli
