// SPDX-License-Identifier: Apache-2.0
#include "cli/DriveListing.h"

#include "cli/CliContext.h"

using namespace Qt::StringLiterals;

namespace quorvel::cli {

// Fetches a folder's entries through the service and finds one among them by name. The reply
// arrives later, so `context` must outlive the request.
void listFolder(CliContext &context, const QString &token, const QString &dir,
                ListingHandler done) {
    const Params params{{u"token"_s, token}, {u"dir"_s, dir}};
    context.service()->request<ViewAllData>(
        u"viewAll.php"_s, params, &context,
        [&context, done = std::move(done)](ServiceReply<ViewAllData> reply) {
            const ViewAllData *listing =
                context.acceptPayload(reply, u"The folder cannot be listed"_s, u"folder listing"_s);
            // Null means acceptPayload() has already finished the context. A payload without a
            // file list counts as an empty folder.
            if (listing)
                done(listing->files.value_or(QList<FileInfo>()));
        });
}

const FileInfo *findEntry(const QList<FileInfo> &files, const QString &name) {
    const auto entry = std::find_if(files.cbegin(), files.cend(), [&name](const FileInfo &file) {
        return file.filename == name;
    });
    // Points into `files`, so it is valid only while that list lives unchanged.
    return entry == files.cend() ? nullptr : &*entry;
}

} // namespace quorvel::cli
