// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

namespace quorvel::filepane {

// The detail texts of a row, as the rest of the application writes byte counts and dates.
class EntryText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString sizeText(qint64 bytes);
    Q_INVOKABLE static QString dateText(qint64 secondsSinceEpoch);
    // What a screen reader reads for an entry: "Name, folder" or "Name, 1.2 MB, modified
    // 3 March 2026".
    Q_INVOKABLE static QString spokenText(const QString &filename, bool isFolder, qint64 bytes,
                                          qint64 secondsSinceEpoch);
    // A key sequence in portable form ("Ctrl+Shift+N") as this platform writes it.
    Q_INVOKABLE static QString shortcutText(const QString &portable);
};

} // namespace quorvel::filepane
