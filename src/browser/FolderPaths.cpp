// SPDX-License-Identifier: Apache-2.0
#include "browser/FolderPaths.h"

namespace quorvel {

// Builds and splits slash-separated folder paths in which the empty string is the root, and
// converts between share links and tokens.
QString joinPath(const QString &folderPath, const QString &name) {
    return folderPath.isEmpty() ? name : folderPath + u'/' + name;
}

QString parentPath(const QString &folderPath) {
    const qsizetype slash = folderPath.lastIndexOf(u'/');
    // Without a slash the parent is the root: "a/b" gives "a", and "a" gives "".
    return slash < 0 ? QString() : folderPath.left(slash);
}

QString nodePath(const QString &parentPath, const QString &nodeName) {
    if (nodeName == u"rootDir")
        return {};
    return joinPath(parentPath, nodeName);
}

QList<PathSegment> pathSegments(const QString &folderPath) {
    QList<PathSegment> segments;
    QString prefix;
    // Empty pieces are skipped, so "a//b" yields prefixes "a" and "a/b".
    for (const QString &piece : folderPath.split(u'/', Qt::SkipEmptyParts)) {
        prefix = joinPath(prefix, piece);
        segments.append({piece, prefix});
    }
    return segments;
}

QString shareTokenFromLink(const QString &link) {
    // With no slash, lastIndexOf's -1 becomes 0 and the whole string is returned.
    return link.mid(link.lastIndexOf(u'/') + 1);
}

QString shareLink(const QString &shareLinkRoot, const QString &token) {
    return shareLinkRoot + token;
}

} // namespace quorvel
