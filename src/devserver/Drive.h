// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"
#include "devserver/DrivePath.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct DriveEntry {
    std::string name;
    std::int64_t size = 0;     // bytes; 0 for folders
    std::int64_t modified = 0; // seconds since 1970 UTC
    bool isFolder = false;
};

struct FolderNode {
    std::string name;
    std::vector<FolderNode> subfolders;
};

// One user's drive: a folder below the server's root named after the user. Every operation takes
// paths that have been through DrivePath's checks and resolves them with locate(), so nothing
// outside the drive is read, written, listed or deleted, and symbolic links are never followed.
class Drive {
public:
    // The drive of `user` below `serverRoot` (a canonical directory), created when missing.
    static Checked<Drive> open(const std::filesystem::path &serverRoot, const std::string &user);

    const std::filesystem::path &root() const { return m_root; }

    // Folders first, then files, each by name. Links, special files, names the client could not
    // send back and unfinished uploads are left out.
    Checked<std::vector<DriveEntry>> list(const DrivePath &folder) const;
    FolderNode tree() const;
    std::int64_t usedBytes() const;

    Outcome makeFolder(const DrivePath &entry) const;
    Outcome rename(const DrivePath &from, const DrivePath &to) const;
    Outcome remove(const DrivePath &entry) const;

    // The disk path of an existing regular file of the drive.
    Checked<std::filesystem::path> file(const DrivePath &entry) const;
    // The size of the regular file at `entry`, 0 when there is none; refuses when a folder or
    // anything else is in the way.
    Checked<std::int64_t> replacedSize(const DrivePath &entry) const;
    // Moves a finished upload from the staging folder into place, replacing a file of that name.
    Outcome placeUpload(const std::filesystem::path &staged, const DrivePath &entry) const;

private:
    explicit Drive(std::filesystem::path root)
        : m_root(std::move(root)) {}

    std::filesystem::path m_root;
};

// Names of files the service itself keeps inside a drive while it writes them.
bool isServiceTemporary(std::string_view name);

} // namespace quorvel::devserver
