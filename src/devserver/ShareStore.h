// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devserver/Checked.h"
#include "devserver/DrivePath.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

struct ShareTarget {
    std::string user;
    DrivePath path;
};

// The files that have a share link, kept in the state folder as "token<TAB>user<TAB>path" lines.
// Entries are looked up by the digest of their token; the token itself is kept because the
// listing hands it to the owner.
class ShareStore {
public:
    explicit ShareStore(std::filesystem::path file);

    // Reads the file; lines that no longer make sense (a bad path) are dropped.
    Outcome load();

    // The share token of the file, made on first use and kept while the file stays shared.
    std::string share(const std::string &user, const DrivePath &path);
    // Revokes the file's share token; the old link stops working at once.
    void unshare(const std::string &user, const DrivePath &path);

    std::optional<ShareTarget> find(std::string_view token) const;
    std::optional<std::string> tokenFor(const std::string &user, const DrivePath &path) const;
    // True when some shared file lies below `folder`.
    bool sharesBelow(const std::string &user, const DrivePath &folder) const;

    // Keeps links working after an entry, or a folder above it, was renamed.
    void moved(const std::string &user, const DrivePath &from, const DrivePath &to);
    // Revokes the links of an entry, or of everything below a folder, that was deleted.
    void removed(const std::string &user, const DrivePath &path);

private:
    struct Entry {
        std::string token;
        ShareTarget target;
    };

    void save() const;

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_byDigest;
};

} // namespace quorvel::devserver
