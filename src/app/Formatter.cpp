// SPDX-License-Identifier: Apache-2.0
#include "Formatter.h"

#include <QCoreApplication>

#include "model/DisplayText.h"

using namespace Qt::StringLiterals;

namespace quorvel::app {

// Turns byte counts and epoch seconds into display text through the shared text functions. The
// storage pair derives its total: 30 used and 70 remaining give 100.
QString Formatter::byteCount(qint64 bytes) {
    return byteCountText(bytes);
}

QString Formatter::dateOnly(qint64 secondsSinceEpoch) {
    return dateOnlyText(secondsSinceEpoch);
}

QString Formatter::storageText(qint64 used, qint64 remaining) {
    // Both texts go into one arg() call, so a percent sign in the first is never taken for the
    // second's placeholder.
    return QCoreApplication::translate("Formatter", "%1 of %2 used")
        .arg(byteCountText(used), byteCountText(used + remaining));
}

double Formatter::storageTotal(qint64 used, qint64 remaining) {
    return double(used + remaining);
}

} // namespace quorvel::app
