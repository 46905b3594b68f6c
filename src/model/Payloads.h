// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/DirectoryNode.h"
#include "model/FileInfo.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

struct StorageInfo {
    qint64 used = 0;
    qint64 remaining = 0;

    // What the user sees as the drive's size.
    qint64 capacity() const { return used + remaining; }

    friend bool operator==(const StorageInfo &, const StorageInfo &) = default;
};

// Payload of the folder listing.
struct ViewAllData {
    std::optional<QList<FileInfo>> files;
    std::optional<StorageInfo> storage;
    std::optional<bool> isempty;

    friend bool operator==(const ViewAllData &, const ViewAllData &) = default;
};

// Payload of the folder tree call: the drive's root node with all its descendants.
struct DirectoryStructure {
    std::optional<DirectoryNode> structure;

    friend bool operator==(const DirectoryStructure &, const DirectoryStructure &) = default;
};

// Payload of the login call.
struct LoginData {
    std::optional<QString> token;

    friend bool operator==(const LoginData &, const LoginData &) = default;
};

} // namespace quorvel
