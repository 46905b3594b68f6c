// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// One entry (file or folder) of a folder listing, exactly as the service sent it.
struct FileInfo {
    QString filename;
    qint64 filesize = 0;
    qint64 modified = 0;
    bool shared = false;
    std::optional<QString> token;
    bool isfolder = false;
    std::optional<bool> folder_shared;
    std::optional<QList<FileInfo>> files;

    // Rows, cells and the selection are keyed by name: within one listing names are unique.
    const QString &id() const { return filename; }

    // What an entry dragged out of the file pane carries as plain text.
    QString transferRepresentation() const { return filename; }

    // Written out because a defaulted comparison cannot see through the recursive `files`.
    friend bool operator==(const FileInfo &a, const FileInfo &b);
};

size_t qHash(const FileInfo &info, size_t seed = 0) noexcept;

} // namespace quorvel
