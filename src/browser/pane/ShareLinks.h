// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// Share links for QML: reading a token back from a pasted link, and copying an entry's link.
class ShareLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString tokenFromLink(const QString &link);
    Q_INVOKABLE static QString linkFor(const QString &shareLinkRoot, const QString &token);
    // Replaces everything the clipboard held, of any type, with the link as plain text.
    Q_INVOKABLE static void copyLink(const QString &shareLinkRoot, const QString &token);
};

} // namespace quorvel::filepane
