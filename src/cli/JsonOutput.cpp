// SPDX-License-Identifier: Apache-2.0
#include "cli/JsonOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// Recursive, one call per folder. A node whose subdirs are absent is written with an empty array,
// so a reader finds the key at every level.
QJsonObject nodeJson(const DirectoryNode &node) {
    QJsonArray subdirs;
    for (const DirectoryNode &child : node.subdirs.value_or(QList<DirectoryNode>()))
        subdirs.append(nodeJson(child));
    return {{u"name"_s, node.name}, {u"subdirs"_s, subdirs}};
}

QByteArray document(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

QCommandLineOption jsonOption() {
    return QCommandLineOption(u"json"_s, u"Print the result as JSON (integers exact)."_s);
}

// A null storage leaves the key out altogether, so a reader can tell unknown figures from zeros.
QByteArray whoamiJson(bool signedIn, const StorageInfo *storage) {
    QJsonObject object{{u"signedIn"_s, signedIn}};
    if (storage)
        // QJsonValue keeps a qint64 as an integer and writes all its digits.
        object.insert(u"storage"_s, QJsonObject{{u"used"_s, storage->used},
                                                {u"remaining"_s, storage->remaining},
                                                {u"capacity"_s, storage->capacity()}});
    return document(object);
}

QByteArray treeJson(const DirectoryNode &root) {
    QJsonObject object = nodeJson(root);
    // The root is the drive itself, whatever the service calls it.
    object.insert(u"name"_s, QString());
    return document(object);
}

QByteArray linkJson(const QString &path, const QString &link, const QString &token) {
    return document({{u"path"_s, path}, {u"link"_s, link}, {u"token"_s, token}});
}

// QJsonObject keeps its keys sorted, so a line starts with bytes and not with the first key listed
// here.
QByteArray transferJson(const QString &drivePath, const QString &localPath, qint64 bytes,
                        bool renamed) {
    const QJsonObject object{
        {u"drivePath"_s, drivePath},
        {u"localPath"_s, localPath.isEmpty() ? QJsonValue(QJsonValue::Null) : localPath},
        {u"bytes"_s, bytes},
        {u"renamed"_s, renamed},
    };
    // The compact form has no line break of its own, unlike the indented one, so it is added here.
    // That keeps one object to a line when several transfers are printed.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace quorvel::cli
