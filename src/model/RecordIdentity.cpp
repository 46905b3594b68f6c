// SPDX-License-Identifier: Apache-2.0
#include "model/DirectoryNode.h"
#include "model/FileInfo.h"

#include <QHashFunctions>

#include <algorithm>

namespace quorvel {

namespace {

// Defines equality and hashing for file entries and folder nodes, nested lists included. For each
// type both look at the same members, so equal records hash equally; a member hashed but not
// compared would break that. Child entries go through the same operators, so either operation can
// walk the whole subtree.
template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed) {
    // Absent and present values must not collide by construction: mix in the presence first.
    seed = qHashMulti(seed, value.has_value());
    return value ? qHashMulti(seed, *value) : seed;
}

template <typename T> size_t hashOptionalList(const std::optional<QList<T>> &list, size_t seed) {
    // An empty list adds nothing to the seed, so this flag alone tells it from an absent one.
    seed = qHashMulti(seed, list.has_value());
    if (list)
        seed = qHashRange(list->begin(), list->end(), seed);
    return seed;
}

template <typename T>
bool equalLists(const std::optional<QList<T>> &a, const std::optional<QList<T>> &b) {
    if (a.has_value() != b.has_value())
        return false;
    // Presence matches here, so no `a` means neither exists; the four-iterator form also rejects
    // different lengths.
    return !a || std::equal(a->begin(), a->end(), b->begin(), b->end());
}

} // namespace

bool operator==(const FileInfo &a, const FileInfo &b) {
    return a.filename == b.filename && a.filesize == b.filesize && a.modified == b.modified &&
           a.shared == b.shared && a.token == b.token && a.isfolder == b.isfolder &&
           a.folder_shared == b.folder_shared && equalLists(a.files, b.files);
}

bool operator==(const DirectoryNode &a, const DirectoryNode &b) {
    return a.name == b.name && equalLists(a.subdirs, b.subdirs);
}

size_t qHash(const FileInfo &info, size_t seed) noexcept {
    seed = qHashMulti(seed, info.filename, info.filesize, info.modified, info.shared);
    seed = hashOptional(info.token, seed);
    seed = qHashMulti(seed, info.isfolder);
    seed = hashOptional(info.folder_shared, seed);
    return hashOptionalList(info.files, seed);
}

size_t qHash(const DirectoryNode &node, size_t seed) noexcept {
    return hashOptionalList(node.subdirs, qHashMulti(seed, node.name));
}

} // namespace quorvel
