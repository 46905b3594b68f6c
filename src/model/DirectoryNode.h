// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One folder of the drive's folder tree. Absent and empty `subdirs` both show no
// subfolders, but the records keep them apart because the service did.
struct DirectoryNode {
    QString name;
    std::optional<QList<DirectoryNode>> subdirs;

    const QString &id() const { return name; }

    // Written out because a defaulted comparison cannot see through the recursive `subdirs`.
    friend bool operator==(const DirectoryNode &a, const DirectoryNode &b);
};

size_t qHash(const DirectoryNode &node, size_t seed = 0) noexcept;

} // namespace quorvel
