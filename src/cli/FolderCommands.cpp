// ls, tree, mkdir, mv and rm.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DrivePaths.h"
#include "cli/ListingFormat.h"

#include "browser/FolderPaths.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Runs an operation that answers with a message only; success prints nothing.
void simpleCall(CliContext &context, const QString &endpoint, const Params &params,
                const QString &fallback) {
    context.service()->request<QString>(endpoint, params, &context,
                                        [&context, fallback](ServiceReply<QString> reply) {
                                            if (context.accept(reply, fallback))
                                                context.finish(Success);
                                        });
}

void list(CliContext &context, const Invocation &invocation) {
    const auto token = context.requireToken();
    if (!token)
        return;
    const bool json = invocation.isSet(u"json"_s);
    const Params params{{u"token"_s, *token},
                        {u"dir"_s, folderPathFromArgument(invocation.arguments.value(0))}};
    context.service()->request<ViewAllData>(
        u"viewAll.php"_s, params, &context, [&context, json](ServiceReply<ViewAllData> reply) {
            if (!context.accept(reply, u"The folder cannot be listed"_s))
                return;
            const ViewAllData listing = reply->data.value_or(ViewAllData{});
            if (json)
                context.out() << QString::fromUtf8(listingJson(listing));
            else
                context.out() << longListing(listing);
            context.finish(Success);
        });
}

void tree(CliContext &context, const Invocation &) {
    const auto token = context.requireToken();
    if (!token)
        return;
    context.service()->dirList(
        *token, &context, [&context](ServiceReply<DirectoryStructure> reply) {
            if (!context.accept(reply, u"The folder tree cannot be read"_s))
                return;
            if (!reply->data || !reply->data->structure) {
                context.err() << "quorvel-cli: the service sent no folder tree\n";
                context.finish(Failure);
                return;
            }
            context.out() << treeText(*reply->data->structure);
            context.finish(Success);
        });
}

void makeFolder(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"mkdir: the root folder exists already"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    simpleCall(context, u"newDir.php"_s, {{u"token"_s, *token}, {u"dir"_s, path->full()}},
               u"The folder cannot be created"_s);
}

void rename(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    const QString newName = invocation.arguments.at(1);
    if (!path)
        return context.usage(u"mv: the root folder cannot be renamed"_s);
    if (newName.isEmpty() || newName.contains(u'/'))
        return context.usage(u"mv: the new name is a bare name, without \"/\"; entries are "
                             "renamed in place"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    simpleCall(context, u"rename.php"_s,
               {{u"token"_s, *token},
                {u"original"_s, path->full()},
                {u"rename"_s, joinPath(path->folder, newName)}},
               u"The entry cannot be renamed"_s);
}

void remove(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"rm: the root folder cannot be deleted"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    simpleCall(context, u"delete.php"_s,
               {{u"token"_s, *token}, {u"filename"_s, path->name}, {u"dir"_s, path->folder}},
               u"The entry cannot be deleted"_s);
}

} // namespace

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
        {u"tree"_s, {}, u"Draw the drive's folder tree."_s, 0, 0, true, {}, tree},
        {u"mkdir"_s, u"PATH"_s, u"Create a folder."_s, 1, 1, true, {}, makeFolder},
        {u"mv"_s, u"PATH NEWNAME"_s, u"Rename an entry in its folder."_s, 2, 2, true, {}, rename},
        {u"rm"_s,
         u"PATH"_s,
         u"Delete a file or a folder with its contents."_s,
         1,
         1,
         true,
         {},
         remove},
    };
}

} // namespace quorvel::cli
