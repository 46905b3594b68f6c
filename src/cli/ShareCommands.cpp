// SPDX-License-Identifier: Apache-2.0
// share, unshare and link.
#include "cli/CliContext.h"
#include "cli/Command.h"
#include "cli/DriveListing.h"
#include "cli/DrivePaths.h"
#include "cli/JsonOutput.h"
#include "cli/TerminalText.h"

#include "browser/FolderPaths.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Prints the entry's share link, found in a listing of its folder.
void printLink(CliContext &context, const QString &token, const EntryPath &path) {
    // The link is built from the token in the entry's listing, so a fresh listing of the folder is
    // needed. The path is copied into the callback because the caller's variable may be gone when
    // the reply arrives.
    listFolder(context, token, path.folder, [&context, path](const QList<FileInfo> &files) {
        const FileInfo *entry = findEntry(files, path.name);
        if (!entry) {
            context.err() << "quorvel-cli: \"" << terminalSafe(path.full())
                          << "\" does not exist\n";
            context.finish(Refused);
            return;
        }
        // The shared flag alone is not enough: without a non-empty token there is nothing to build
        // a link from, so that case is refused too.
        if (!entry->shared || !entry->token || entry->token->isEmpty()) {
            context.err() << "quorvel-cli: \"" << terminalSafe(path.full())
                          << "\" is not shared; \"quorvel-cli share\" shares it\n";
            context.finish(Refused);
            return;
        }
        const QString link = shareLink(context.config().shareLinkRoot, *entry->token);
        if (context.isJson())
            context.out() << QString::fromUtf8(linkJson(path.full(), link, *entry->token));
        else
            context.out() << terminalSafe(link) << '\n';
        context.finish(Success);
    });
}

// Common body of share and unshare, which differ in the flag sent and in what follows success.
void changeSharing(CliContext &context, const Invocation &invocation, bool share) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    // An argument that gives no entry path ends here, before a session is required or a request is
    // made.
    if (!path)
        return context.usage(u"only files can be shared"_s);
    const auto token = context.requireToken();
    // Returning without finish() relies on requireToken() having dealt with the missing session.
    if (!token)
        return;
    // Token and path are captured by value, since the locals they come from are gone by the time
    // the reply is handled.
    context.service()->chmod(
        *token, path->folder, path->name, share, &context,
        [&context, share, token = *token, path = *path](ServiceReply<QString> reply) {
            // After an accepted share the run is finished by printLink(), so it can still end as
            // Refused if the new listing lacks the entry or its token.
            if (!context.accept(reply, u"The sharing cannot be changed"_s))
                return;
            // Sharing hands out a link, and the link is what the user came for.
            if (share)
                printLink(context, token, path);
            else
                context.finish(Success);
        });
}

void share(CliContext &context, const Invocation &invocation) {
    changeSharing(context, invocation, true);
}

void unshare(CliContext &context, const Invocation &invocation) {
    changeSharing(context, invocation, false);
}

// Only reads: a file that is not shared is refused with a hint and stays unshared.
void link(CliContext &context, const Invocation &invocation) {
    const auto path = entryPathFromArgument(invocation.arguments.at(0));
    if (!path)
        return context.usage(u"link: the root folder has no share link"_s);
    const auto token = context.requireToken();
    if (!token)
        return;
    printLink(context, *token, *path);
}

} // namespace

// unshare takes no JSON option because its success prints nothing.
QList<Command> shareCommands() {
    return {
        {u"share"_s,
         u"PATH"_s,
         u"Share a file and print its link."_s,
         1,
         1,
         true,
         {jsonOption()},
         share},
        {u"unshare"_s,
         u"PATH"_s,
         u"Stop sharing a file; its link stops working."_s,
         1,
         1,
         true,
         {},
         unshare},
        {u"link"_s, u"PATH"_s, u"Print a shared file's link."_s, 1, 1, true, {jsonOption()}, link},
    };
}

} // namespace quorvel::cli
