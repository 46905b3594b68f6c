// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

namespace quorvel::app {

// The texts the views show for numbers, formatted as everywhere else in the client.
class Formatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString byteCount(qint64 bytes);
    Q_INVOKABLE static QString dateOnly(qint64 secondsSinceEpoch);
    // "<used> of <used + remaining> used", the sum formed in 64 bits.
    Q_INVOKABLE static QString storageText(qint64 used, qint64 remaining);
    // The progress bar's total: used + remaining in 64 bits, then as a double.
    Q_INVOKABLE static double storageTotal(qint64 used, qint64 remaining);
};

} // namespace quorvel::app
