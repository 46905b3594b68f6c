// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::devserver {

// A place inside one user's drive, as the names that lead to it from the drive's root. Every name
// has passed checkName(), so a DrivePath can never climb out of the drive by its text alone.
struct DrivePath {
    std::vector<std::string> names;

    bool isRoot() const { return names.empty(); }
    // The names joined with "/", the form the client sends and the share list stores.
    std::string text() const;
    DrivePath parent() const;
    const std::string &leaf() const { return names.back(); }
    DrivePath child(std::string name) const;
    // True when this path is `folder` itself or lies somewhere below it.
    bool isWithin(const DrivePath &folder) const;

    friend bool operator==(const DrivePath &, const DrivePath &) = default;
};

// One name inside a folder: not empty, not "." or "..", no "/" or "\", no control character, valid
// UTF-8 and at most 255 bytes (what the file systems we run on can hold).
Checked<std::string> checkName(std::string_view name);

// A folder path as the client sends it in "dir": the empty text is the root, otherwise names
// joined by single slashes with none at either end.
Checked<DrivePath> parseFolderPath(std::string_view text);

// An entry path ("original", "rename", the "dir" of a new folder): a folder path that names at
// least one entry.
Checked<DrivePath> parseEntryPath(std::string_view text);

enum class Leaf {
    Existing, // the last name must be there
    Missing,  // the last name must not be there yet (its folder must)
    Either,
};

// Maps `path` onto the disk below `driveRoot` (a canonical directory) without following any
// symbolic link: a link anywhere on the way, or anything but a folder before the last name, is
// refused. The last name, when present, must be a regular file or a folder. The result is checked
// once more against the root after canonicalisation, in case the disk changed under us.
Checked<std::filesystem::path> locate(const std::filesystem::path &driveRoot, const DrivePath &path,
                                      Leaf leaf);

// True when `path` is `root` or lies below it, compared name by name (no prefix tricks such as
// "/srv/drive-evil" passing for "/srv/drive").
bool isBelowOrAt(const std::filesystem::path &path, const std::filesystem::path &root);

} // namespace quorvel::devserver
