// SPDX-License-Identifier: Apache-2.0
#include "FileKinds.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quorvel::filepane {

// Picks an entry's symbol, whether it can be previewed and its menu items from its name and flags
// alone, without opening the file. Extensions are lowercased first, so the comparisons list only
// lower case.
QString lowerExtension(const QString &filename) {
    // The last dot decides: "a.tar.gz" gives "gz", ".png" gives "png", and "name." gives an empty
    // extension.
    const qsizetype dot = filename.lastIndexOf(u'.');
    return dot < 0 ? QString() : filename.mid(dot + 1).toLower();
}

QString symbolForEntry(const QString &filename, bool isFolder) {
    if (isFolder)
        return u"folder.fill"_s;
    const QString ext = lowerExtension(filename);
    if (ext == u"pdf")
        return u"doc.richtext.fill"_s;
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"gif")
        return u"photo.fill"_s;
    if (ext == u"mp4" || ext == u"mov" || ext == u"avi")
        return u"film.fill"_s;
    if (ext == u"mp3" || ext == u"wav" || ext == u"m4a")
        return u"music.note"_s;
    if (ext == u"zip" || ext == u"rar" || ext == u"7z")
        return u"archivebox.fill"_s;
    return u"doc.text.fill"_s;
}

bool isPreviewable(const QString &filename) {
    static const QStringList previewed = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s};
    return previewed.contains(lowerExtension(filename));
}

QStringList contextMenuItems(bool isFolder, bool shared, bool hasToken) {
    // A folder downloads with everything below it.
    QStringList items =
        isFolder ? QStringList{u"open"_s, u"download"_s} : QStringList{u"download"_s};
    items.append({u"-"_s, shared ? u"unshare"_s : u"share"_s});
    // A link is offered only for a shared entry with a token; such a file gets download, -,
    // unshare, copyShareLink, -, rename, delete.
    if (shared && hasToken)
        items.append(u"copyShareLink"_s);
    items.append({u"-"_s, u"rename"_s, u"delete"_s});
    return items;
}

} // namespace quorvel::filepane
