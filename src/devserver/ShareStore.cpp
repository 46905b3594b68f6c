// SPDX-License-Identifier: Apache-2.0
#include "devserver/ShareStore.h"

#include "devserver/Secrets.h"
#include "devserver/StateFiles.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace quorvel::devserver {

namespace {

// 18 random bytes: 144 bits, 24 URL-safe characters.
constexpr std::size_t shareTokenBytes = 18;

} // namespace

// Reads nothing yet. Call load() before the first change: save() writes out the whole map, so a
// change made while the map is still empty would replace the links already in the file.
ShareStore::ShareStore(fs::path file)
    : m_file(std::move(file)) {}

Outcome ShareStore::load() {
    const auto lines = readLines(m_file);
    // A failed read returns before clear(), so the links in memory survive it.
    if (!lines)
        return refuse(lines.error());
    const std::lock_guard lock(m_mutex);
    m_byDigest.clear();
    for (const std::string &line : *lines) {
        auto fields = splitFields(line);
        if (fields.size() != 3)
            continue;
        const auto path = parseEntryPath(fields[2]);
        if (!path || fields[0].empty())
            continue;
        // The file holds no digests, so the key is worked out anew from the token. Of two lines
        // with the same token, the later one wins.
        m_byDigest[digest(fields[0])] = Entry{fields[0], ShareTarget{fields[1], *path}};
    }
    return done();
}

// Walks the map without locking, so callers hold m_mutex; taking it here again would deadlock, as
// std::mutex is not recursive. A failed write is only reported: the change stays in force in
// memory, and the next save writes it along with the rest.
void ShareStore::save() const {
    std::string content;
    for (const auto &[key, entry] : m_byDigest)
        content += entry.token + '\t' + entry.target.user + '\t' + entry.target.path.text() + '\n';
    const Outcome saved = replaceFile(m_file, content, 0600);
    if (!saved)
        std::fprintf(stderr, "%s\n", qPrintable(saved.error()));
}

std::string ShareStore::share(const std::string &user, const DrivePath &path) {
    const std::lock_guard lock(m_mutex);
    // The map is ordered by token digest, so looking for a file means walking it. Search and
    // insertion share one lock, so two calls at once for the same file get the same token.
    for (const auto &[key, entry] : m_byDigest) {
        if (entry.target.user == user && entry.target.path == path)
            return entry.token;
    }
    std::string token = randomToken(shareTokenBytes);
    m_byDigest[digest(token)] = Entry{token, ShareTarget{user, path}};
    save();
    return token;
}

void ShareStore::unshare(const std::string &user, const DrivePath &path) {
    const std::lock_guard lock(m_mutex);
    const auto count = std::erase_if(m_byDigest, [&](const auto &item) {
        return item.second.target.user == user && item.second.target.path == path;
    });
    if (count > 0)
        save();
}

std::optional<ShareTarget> ShareStore::find(std::string_view token) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_byDigest.find(digest(token));
    if (found == m_byDigest.end())
        return std::nullopt;
    // Returns a copy, because the entry may change or vanish once the lock is released.
    return found->second.target;
}

std::optional<std::string> ShareStore::tokenFor(const std::string &user,
                                                const DrivePath &path) const {
    const std::lock_guard lock(m_mutex);
    for (const auto &[key, entry] : m_byDigest) {
        if (entry.target.user == user && entry.target.path == path)
            return entry.token;
    }
    return std::nullopt;
}

bool ShareStore::sharesBelow(const std::string &user, const DrivePath &folder) const {
    const std::lock_guard lock(m_mutex);
    for (const auto &[key, entry] : m_byDigest) {
        // isWithin() also holds for the folder itself, hence the second comparison.
        if (entry.target.user == user && entry.target.path.isWithin(folder) &&
            entry.target.path != folder)
            return true;
    }
    return false;
}

void ShareStore::moved(const std::string &user, const DrivePath &from, const DrivePath &to) {
    const std::lock_guard lock(m_mutex);
    bool changed = false;
    // Keys depend on the token alone, so paths can be edited in place and the links stay valid.
    for (auto &[key, entry] : m_byDigest) {
        DrivePath &path = entry.target.path;
        if (entry.target.user != user || !path.isWithin(from))
            continue;
        // Keeps the part of the path below `from` and puts it under `to`. With from = a/b, to = c
        // and path = a/b/x.txt, the first two names are skipped and x.txt is appended, giving
        // c/x.txt. For the renamed entry itself nothing is left to append, so it becomes `to`.
        DrivePath renamed = to;
        renamed.names.insert(renamed.names.end(),
                             path.names.begin() + std::ptrdiff_t(from.names.size()),
                             path.names.end());
        path = std::move(renamed);
        changed = true;
    }
    if (changed)
        save();
}

void ShareStore::removed(const std::string &user, const DrivePath &path) {
    const std::lock_guard lock(m_mutex);
    const auto count = std::erase_if(m_byDigest, [&](const auto &item) {
        return item.second.target.user == user && item.second.target.path.isWithin(path);
    });
    if (count > 0)
        save();
}

} // namespace quorvel::devserver
