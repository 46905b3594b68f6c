// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <optional>

namespace quorvel::cli {

// A drive path as typed: "/" and "" are the root, slashes at either end and doubled slashes
// do not count. Names go as they are; the service judges them.
QString folderPathFromArgument(const QString &argument);

// An entry of a folder, named by its full path.
struct EntryPath {
    QString folder; // the folder path, "" for the root
    QString name;   // the bare name
    QString full() const;
};

// Nothing for the root, which is no entry.
std::optional<EntryPath> entryPathFromArgument(const QString &argument);

} // namespace quorvel::cli
