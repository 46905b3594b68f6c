// SPDX-License-Identifier: Apache-2.0
#include "devserver/DriveService.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace quorvel::devserver {

namespace {

// Answers the folder requests. Each endpoint first gets the user and drive from signedIn(), then
// checks its fields, and returns the first error as a failure envelope. Those that change
// something take `m_state.changes` after the checks and hold it until they return, so the disk and
// the share list change together. The two read-only endpoints do not take that lock here.
// folderJson() calls itself for each subfolder, and a folder without any gets an empty "subdirs"
// array.
QJsonObject folderJson(const FolderNode &node) {
    QJsonArray subdirs;
    for (const FolderNode &child : node.subfolders)
        subdirs.append(folderJson(child));
    return QJsonObject{{u"name"_s, QString::fromStdString(node.name)}, {u"subdirs"_s, subdirs}};
}

// The entry that "filename" names inside the folder "dir": the form delete, chmod and download
// use.
Checked<DrivePath> entryInFolder(const Form &form) {
    // An empty "dir" is the root, so "dir" empty with "filename" "a.txt" gives the path "a.txt". A
    // "filename" such as "b/c" is refused by checkName(), so it cannot reach into a subfolder.
    const auto folder = parseFolderPath(form.value("dir"));
    if (!folder)
        return refuse(folder.error());
    auto name = checkName(form.value("filename"));
    if (!name)
        return refuse(name.error());
    return folder->child(*std::move(name));
}

} // namespace

Envelope DriveService::listFolder(const Form &form) const {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    const auto folder = parseFolderPath(form.value("dir"));
    if (!folder)
        return failure(folder.error());
    const auto entries = who->drive.list(*folder);
    if (!entries)
        return failure(entries.error());

    QJsonArray files;
    for (const DriveEntry &entry : *entries) {
        // Shares are looked up by the full path from the drive's root, so the bare name from the
        // listing is joined to its folder first.
        const DrivePath path = folder->child(entry.name);
        // Only files carry a share token. For a folder, "folder_shared" tells instead whether
        // something below it is shared.
        const auto token = entry.isFolder ? std::nullopt : m_state.shares.tokenFor(who->user, path);
        // The qint64 casts pick one QJsonValue constructor; where std::int64_t is `long`, the
        // uncast value would be ambiguous.
        QJsonObject file{
            {u"filename"_s, QString::fromStdString(entry.name)},
            {u"filesize"_s, qint64(entry.size)},
            {u"modified"_s, qint64(entry.modified)},
            {u"shared"_s, token.has_value()},
            {u"isfolder"_s, entry.isFolder},
            {u"folder_shared"_s, entry.isFolder && m_state.shares.sharesBelow(who->user, path)},
        };
        // The "token" key is left out, not null, for entries that are not shared.
        if (token)
            file.insert(u"token"_s, QString::fromStdString(*token));
        files.append(file);
    }
    // This is the use of the whole drive, not of the listed folder.
    const std::int64_t used = who->drive.usedBytes();
    const std::int64_t quota = m_state.quotas.quotaFor(who->user);
    // A user over quota sees 0 remaining: with a quota of 100 and 120 used, the difference of -20
    // is raised to 0.
    const QJsonObject storage{{u"used"_s, qint64(used)},
                              {u"remaining"_s, qint64(std::max<std::int64_t>(0, quota - used))}};
    const bool empty = files.isEmpty();
    return success(
        QJsonObject{{u"files"_s, files}, {u"storage"_s, storage}, {u"isempty"_s, empty}});
}

Envelope DriveService::folderTree(const Form &form) const {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    return success(QJsonObject{{u"structure"_s, folderJson(who->drive.tree())}});
}

Envelope DriveService::newFolder(const Form &form) {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    // Here "dir" is the path of the new folder itself, such as "photos/summer", not the folder to
    // create it in.
    const auto entry = parseEntryPath(form.value("dir"));
    if (!entry)
        return failure(entry.error());
    const std::lock_guard lock(m_state.changes);
    const Outcome made = who->drive.makeFolder(*entry);
    return made ? success(u"Folder created"_s) : failure(made.error());
}

Envelope DriveService::renameEntry(const Form &form) {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    // Both "original" and "rename" are full paths from the drive's root, not names inside a common
    // folder.
    const auto from = parseEntryPath(form.value("original"));
    if (!from)
        return failure(from.error());
    const auto to = parseEntryPath(form.value("rename"));
    if (!to)
        return failure(to.error());
    const std::lock_guard lock(m_state.changes);
    const Outcome renamed = who->drive.rename(*from, *to);
    if (!renamed)
        return failure(renamed.error());
    // Shares follow only after the disk rename succeeded; the other order would leave them
    // pointing at a path that does not exist when it fails.
    m_state.shares.moved(who->user, *from, *to);
    return success(u"Renamed"_s);
}

Envelope DriveService::deleteEntry(const Form &form) {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    const auto entry = entryInFolder(form);
    if (!entry)
        return failure(entry.error());
    const std::lock_guard lock(m_state.changes);
    const Outcome removed = who->drive.remove(*entry);
    if (!removed)
        return failure(removed.error());
    // As with renaming, the shares are dropped last, so a failed removal leaves the entry's links
    // intact.
    m_state.shares.removed(who->user, *entry);
    return success(u"Deleted"_s);
}

Envelope DriveService::changeSharing(const Form &form) {
    const auto who = signedIn(form);
    if (!who)
        return failure(who.error());
    const std::string share = form.value("share");
    // A missing field reads as empty text and is refused here, so leaving out "share" never
    // unshares by accident.
    if (share != "true" && share != "false")
        return failure(u"\"share\" must be true or false"_s);
    const auto entry = entryInFolder(form);
    if (!entry)
        return failure(entry.error());

    const std::lock_guard lock(m_state.changes);
    // Unsharing does not look at the disk, so it also works for a path whose file has gone.
    if (share == "false") {
        m_state.shares.unshare(who->user, *entry);
        return success(u"Unshared"_s);
    }
    // Only files: a share link hands out raw bytes, which a folder has none of.
    const auto file = who->drive.file(*entry);
    if (!file)
        return failure(file.error());
    m_state.shares.share(who->user, *entry);
    return success(u"Shared"_s);
}

} // namespace quorvel::devserver
