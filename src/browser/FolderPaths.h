// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// Folder paths name folders inside the drive: names from the root joined with "/", no leading
// or trailing "/"; the root is the empty text. Names go in as they are.
QString joinPath(const QString &folderPath, const QString &name);

// The folder holding `folderPath`; the root is its own parent.
QString parentPath(const QString &folderPath);

// The folder path of a tree node: the service names its root node "rootDir", which is the
// drive's root wherever it appears.
QString nodePath(const QString &parentPath, const QString &nodeName);

// One clickable piece of the path bar and the folder it opens.
struct PathSegment {
    QString name;
    QString prefix;

    friend bool operator==(const PathSegment &, const PathSegment &) = default;
};

// Split at every "/", empty pieces dropped; each segment opens the path up to and including it.
QList<PathSegment> pathSegments(const QString &folderPath);

// The share token of a pasted link: the text after its last "/", untrimmed and undecoded.
QString shareTokenFromLink(const QString &link);

// The link a shared entry is reached by: the share link root followed directly by the token.
QString shareLink(const QString &shareLinkRoot, const QString &token);

} // namespace quorvel
