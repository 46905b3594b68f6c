// SPDX-License-Identifier: Apache-2.0
#include "cli/DrivePaths.h"

#include "browser/FolderPaths.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

// Turns typed drive paths into the slash-free-ended form used for requests, so "/docs//old/"
// becomes "docs/old" and "/" becomes "".
QString folderPathFromArgument(const QString &argument) {
    return argument.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

QString EntryPath::full() const {
    return joinPath(folder, name);
}

std::optional<EntryPath> entryPathFromArgument(const QString &argument) {
    const QString path = folderPathFromArgument(argument);
    if (path.isEmpty())
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(u'/');
    // A lone name such as "a.txt" lies in the root, whose folder path is empty.
    if (slash < 0)
        return EntryPath{QString(), path};
    return EntryPath{path.left(slash), path.mid(slash + 1)};
}

} // namespace quorvel::cli
