// SPDX-License-Identifier: Apache-2.0
#include "cli/ListingFormat.h"

#include "cli/TerminalText.h"
#include "model/DisplayText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Recursive through files. The first five fields are always written; an optional one appears only
// when it holds a value, so an absent token and an empty one stay distinct.
QJsonObject entryJson(const FileInfo &entry) {
    // QJsonValue keeps a qint64 as an integer and writes all its digits.
    QJsonObject object{
        {u"filename"_s, entry.filename}, {u"filesize"_s, entry.filesize},
        {u"modified"_s, entry.modified}, {u"shared"_s, entry.shared},
        {u"isfolder"_s, entry.isfolder},
    };
    if (entry.token)
        object.insert(u"token"_s, *entry.token);
    if (entry.folder_shared)
        object.insert(u"folder_shared"_s, *entry.folder_shared);
    if (entry.files) {
        QJsonArray files;
        for (const FileInfo &child : *entry.files)
            files.append(entryJson(child));
        object.insert(u"files"_s, files);
    }
    return object;
}

QString sharingText(const FileInfo &entry) {
    // The entry's own share is tested first, so a folder that is shared itself and also has shares
    // below reads as shared.
    if (entry.shared)
        return u"shared"_s;
    if (entry.isfolder && entry.folder_shared.value_or(false))
        return u"inside"_s;
    return u"-"_s;
}

// The indent holds the columns of all ancestors. Below a last child they are blank; below any
// other, a vertical bar runs on to the next sibling. A folder c in b, where b is the only child of
// the root, is drawn with four spaces before its own branch.
void drawChildren(const DirectoryNode &node, const QString &indent, QString &text) {
    if (!node.subdirs)
        return;
    const QList<DirectoryNode> &children = *node.subdirs;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const bool last = i + 1 == children.size();
        text += indent + (last ? u"└── "_s : u"├── "_s) + terminalSafe(children.at(i).name) + u'\n';
        drawChildren(children.at(i), indent + (last ? u"    "_s : u"│   "_s), text);
    }
}

} // namespace

QString longListing(const ViewAllData &listing, const QLocale &locale) {
    QString text;
    // An absent list and an empty one both print nothing, as there is no header line.
    for (const FileInfo &entry : listing.files.value_or(QList<FileInfo>())) {
        const QString size = entry.isfolder ? u"-"_s : byteCountText(entry.filesize, locale);
        // Both sharing words fill the 6 columns exactly. Justifying pads but does not cut, so a
        // longer size or date shifts the rest of its line instead of losing text; the name comes
        // last because its length is open.
        text += (entry.isfolder ? u'd' : u'-') + u"  "_s + sharingText(entry).leftJustified(6) +
                u"  "_s + size.rightJustified(12) + u"  "_s +
                dateOnlyText(entry.modified, locale).leftJustified(18) + u"  "_s +
                terminalSafe(entry.filename) + (entry.isfolder ? u"/"_s : QString()) + u'\n';
    }
    return text;
}

QByteArray listingJson(const ViewAllData &listing) {
    QJsonObject object;
    // An absent list leaves the key out, while an empty folder is written with an empty array.
    if (listing.files) {
        QJsonArray files;
        for (const FileInfo &entry : *listing.files)
            files.append(entryJson(entry));
        object.insert(u"files"_s, files);
    }
    if (listing.storage)
        object.insert(u"storage"_s, QJsonObject{{u"used"_s, listing.storage->used},
                                                {u"remaining"_s, listing.storage->remaining}});
    if (listing.isempty)
        object.insert(u"isempty"_s, *listing.isempty);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString treeText(const DirectoryNode &root) {
    // The root is always drawn as a slash and its own name is not used, so a drive without folders
    // prints that single line.
    QString text = u"/\n"_s;
    drawChildren(root, QString(), text);
    return text;
}

} // namespace quorvel::cli
