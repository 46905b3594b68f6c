// SPDX-License-Identifier: Apache-2.0
#include "devserver/Drive.h"

#include "devserver/Secrets.h"
#include "devserver/UserStore.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// Gives access to one user's folder on disk: listing it, measuring it, and creating, moving,
// deleting or replacing entries. Operations on a client path first pass it through locate, saying
// whether the last part must exist, must be missing or may be either, and then work on the path it
// returns. Entries are examined without following links, and problems come back as refusals with a
// readable text. Checks and changes are separate steps, so callers must hold a lock around them.
constexpr std::string_view temporaryPrefix = ".quorvel-upload-";
// The tree the client shows is walked recursively; a pathological nesting must not take the
// service down.
constexpr int maxTreeDepth = 48;

// Decides what listings and the folder tree show. Names that checkName rejects can still be on
// disk, put there by other means, and are left out like unfinished uploads.
bool entryNameUsable(const std::string &name) {
    return static_cast<bool>(checkName(name)) && !isServiceTemporary(name);
}

// Describes a link itself and not its target, so a link is neither a folder nor a regular file to
// the callers. False also covers an entry that vanished after it was read from the folder.
bool lstatOf(const fs::path &path, struct stat &info) {
    return ::lstat(path.c_str(), &info) == 0;
}

// Ignores case first and falls back to comparing bytes, so names differing only in case keep a
// fixed order: "README" comes before "readme".
bool nameLess(const std::string &a, const std::string &b) {
    const int order =
        QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

void collectFolders(const fs::path &dir, FolderNode &node, int depth) {
    // The root is depth 0 and a call at depth d adds level d + 1, so the tree holds at most 48
    // levels below the root. Folders on the last level appear without their children.
    if (depth >= maxTreeDepth)
        return;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (!entryNameUsable(name) || !lstatOf(it->path(), info) || !S_ISDIR(info.st_mode))
            continue;
        FolderNode child{name, {}};
        collectFolders(it->path(), child, depth + 1);
        node.subfolders.push_back(std::move(child));
    }
    std::sort(node.subfolders.begin(), node.subfolders.end(),
              [](const FolderNode &a, const FolderNode &b) { return nameLess(a.name, b.name); });
}

bool renameNoReplace(const fs::path &from, const fs::path &to) {
    // The flag makes the kernel refuse an existing target in the same step as the move, leaving no
    // gap between check and rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes can mean that the flag is unsupported. Others, such as EEXIST for a
    // taken target, are final; falling through would let the plain rename replace a file.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: the caller has checked under its lock that the
    // target is free.
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

} // namespace

bool isServiceTemporary(std::string_view name) {
    return name.starts_with(temporaryPrefix);
}

Checked<Drive> Drive::open(const fs::path &serverRoot, const std::string &user) {
    if (!checkUserName(user))
        return refuse(u"Unknown user"_s);
    const fs::path root = serverRoot / user;
    std::error_code error;
    // symlink_status does not follow links, so a link in place of the drive is refused even if it
    // leads to a folder.
    const fs::file_type type = fs::symlink_status(root, error).type();
    if (type == fs::file_type::not_found) {
        // create_directory returns false without an error when the folder already exists, so both
        // results are needed.
        if (!fs::create_directory(root, error) || error)
            return refuse(u"The drive cannot be created"_s);
        fs::permissions(root, fs::perms::owner_all, error);
    } else if (type != fs::file_type::directory) {
        return refuse(u"The drive is not a plain folder"_s);
    }
    // The resolved path must lie strictly below the server root. Equality is refused too, as such
    // a drive would expose every user's folder.
    const fs::path canonical = fs::canonical(root, error);
    if (error || !isBelowOrAt(canonical, serverRoot) || canonical == serverRoot)
        return refuse(u"The drive is not a plain folder"_s);
    return Drive(canonical);
}

Checked<std::vector<DriveEntry>> Drive::list(const DrivePath &folder) const {
    const auto dir = locate(m_root, folder, Leaf::Existing);
    if (!dir)
        return refuse(dir.error());
    if (!fs::is_directory(fs::symlink_status(*dir)))
        return refuse(u"Not a folder"_s);

    std::vector<DriveEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(*dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (!entryNameUsable(name) || !lstatOf(it->path(), info))
            continue;
        const bool folderEntry = S_ISDIR(info.st_mode);
        // Links, sockets, devices and other special entries are left out of the listing.
        if (!folderEntry && !S_ISREG(info.st_mode))
            continue;
        entries.push_back(DriveEntry{name, folderEntry ? 0 : std::int64_t(info.st_size),
                                     std::int64_t(info.st_mtim.tv_sec), folderEntry});
    }
    // An incomplete listing is refused here, whereas the folder tree keeps what it found before an
    // error.
    if (error)
        return refuse(u"The folder cannot be read"_s);
    std::sort(entries.begin(), entries.end(), [](const DriveEntry &a, const DriveEntry &b) {
        // Folders come before files whatever their names: folder "zeta" precedes file "alpha".
        return a.isFolder != b.isFolder ? a.isFolder : nameLess(a.name, b.name);
    });
    return entries;
}

FolderNode Drive::tree() const {
    // The root node gets a fixed name, so the folder's real name on the server does not appear in
    // the tree.
    FolderNode root{"rootDir", {}};
    collectFolders(m_root, root, 0);
    return root;
}

// Adds up file lengths, including files that listings hide, such as unfinished uploads. If the
// walk fails, the sum so far is returned.
std::int64_t Drive::usedBytes() const {
    std::int64_t used = 0;
    std::error_code error;
    // The iterator does not descend into linked folders; links themselves are not counted.
    for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end;
         it.increment(error)) {
        struct stat info {};
        if (lstatOf(it->path(), info) && S_ISREG(info.st_mode))
            used += std::int64_t(info.st_size);
    }
    return used;
}

Outcome Drive::makeFolder(const DrivePath &entry) const {
    const auto path = locate(m_root, entry, Leaf::Missing);
    if (!path)
        return refuse(path.error());
    std::error_code error;
    if (!fs::create_directory(*path, error) || error)
        return refuse(u"The folder cannot be created"_s);
    return done();
}

Outcome Drive::rename(const DrivePath &from, const DrivePath &to) const {
    const auto source = locate(m_root, from, Leaf::Existing);
    if (!source)
        return refuse(source.error());
    const auto target = locate(m_root, to, Leaf::Missing);
    if (!target)
        return refuse(target.error());
    // Stops a move such as "a" to "a/b", which would cut the folder off from the drive.
    if (to.isWithin(from))
        return refuse(u"A folder cannot be moved into itself"_s);
    if (!renameNoReplace(*source, *target))
        return refuse(u"The entry cannot be renamed"_s);
    return done();
}

Outcome Drive::remove(const DrivePath &entry) const {
    const auto path = locate(m_root, entry, Leaf::Existing);
    if (!path)
        return refuse(path.error());
    std::error_code error;
    // remove_all deletes links found inside the folder, never what they point to.
    if (fs::is_directory(fs::symlink_status(*path)))
        fs::remove_all(*path, error);
    else
        fs::remove(*path, error);
    // Deleting a folder can fail partway; what was removed by then stays removed.
    if (error)
        return refuse(u"The entry cannot be deleted"_s);
    return done();
}

Checked<fs::path> Drive::file(const DrivePath &entry) const {
    auto path = locate(m_root, entry, Leaf::Existing);
    if (!path)
        return refuse(path.error());
    if (!fs::is_regular_file(fs::symlink_status(*path)))
        return refuse(u"Not a file"_s);
    return path;
}

// Tells how many bytes an upload to this path would free: 0 for a new name. Replacing a 300-byte
// file with 500 bytes thus adds only 200.
Checked<std::int64_t> Drive::replacedSize(const DrivePath &entry) const {
    const auto path = locate(m_root, entry, Leaf::Either);
    if (!path)
        return refuse(path.error());
    struct stat info {};
    if (!lstatOf(*path, info))
        return std::int64_t(0);
    if (!S_ISREG(info.st_mode))
        return refuse(u"A folder with this name is in the way"_s);
    return std::int64_t(info.st_size);
}

Outcome Drive::placeUpload(const fs::path &staged, const DrivePath &entry) const {
    const auto path = locate(m_root, entry, Leaf::Either);
    if (!path)
        return refuse(path.error());
    struct stat info {};
    if (lstatOf(*path, info) && !S_ISREG(info.st_mode))
        return refuse(u"A folder with this name is in the way"_s);

    // A rename within one file system swaps the file in a single step, so readers see the old or
    // the new content, never a mixture.
    if (::rename(staged.c_str(), path->c_str()) == 0)
        return done();
    if (errno != EXDEV)
        return refuse(u"The file cannot be stored"_s);

    // The staging folder is on another file system: copy next to the target first, so the file
    // still appears whole or not at all.
    const fs::path temp =
        path->parent_path() / (std::string(temporaryPrefix) + randomToken(9) + ".part");
    // The prefix hides the partial copy from listings, and the random part keeps simultaneous
    // uploads to one folder apart.
    std::error_code error;
    fs::copy_file(staged, temp, error);
    if (!error)
        fs::rename(temp, *path, error);
    if (error) {
        fs::remove(temp, error);
        return refuse(u"The file cannot be stored"_s);
    }
    // The upload is already in place, so failing to delete the staged copy does not make the
    // operation fail.
    fs::remove(staged, error);
    return done();
}

} // namespace quorvel::devserver
