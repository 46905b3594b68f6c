// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// The extension of a name: the text after its last ".", lower-cased; empty without a dot.
QString lowerExtension(const QString &filename);

// The symbol an entry shows when it has no preview. Folders always show "folder.fill", whatever
// their name says.
QString symbolForEntry(const QString &filename, bool isFolder);

// Names whose entries try to load a preview. Only the name counts: a folder called trip.png
// tries too, and its reply simply fails to decode.
bool isPreviewable(const QString &filename);

// The items of an entry's context menu, top to bottom, by key: "open" or "download", "-" (a
// separator), "unshare" or "share", "copyShareLink" for a shared entry with a token, "-",
// "rename", "delete". Sharing is read from `shared` alone, never from `folder_shared`.
QStringList contextMenuItems(bool isFolder, bool shared, bool hasToken);

// The rules above for QML bindings.
class FileKinds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString symbolFor(const QString &filename, bool isFolder) {
        return symbolForEntry(filename, isFolder);
    }
    Q_INVOKABLE static bool previewable(const QString &filename) { return isPreviewable(filename); }
    Q_INVOKABLE static QStringList menuItems(bool isFolder, bool shared, bool hasToken) {
        return contextMenuItems(isFolder, shared, hasToken);
    }
};

} // namespace quorvel::filepane
