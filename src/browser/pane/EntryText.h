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
};

} // namespace quorvel::filepane
