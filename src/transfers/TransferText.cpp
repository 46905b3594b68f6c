// SPDX-License-Identifier: Apache-2.0
#include "transfers/TransferText.h"

#include "model/DisplayText.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// Builds the progress line piece by piece, leaving out what is not known. transferProgressText()
// joins bytes, total, rate and time left, while glued() swaps the spaces inside a piece for
// non-breaking ones, so the plain spaces between pieces remain as places to break.
const QString kSeparator = u" \u00b7 "_s;

// A narrow row breaks the line between its pieces, never inside "29 s left" or "1.6 MB/s".
QString glued(QString piece) {
    return piece.replace(u' ', QChar(0x00a0));
}

} // namespace

QString timeLeftText(qint64 seconds) {
    // Zero or a negative count still reads as 1 s.
    if (seconds < 60)
        return QCoreApplication::translate("TransferText", "%1 s left")
            .arg(std::max<qint64>(seconds, 1));
    // 61 s gives 120 / 60 = 2 min, and 3541 s gives 60 min, shown as 1 h 0 min.
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QCoreApplication::translate("TransferText", "%1 min left").arg(minutes);
    return QCoreApplication::translate("TransferText", "%1 h %2 min left")
        .arg(QString::number(minutes / 60), QString::number(minutes % 60));
}

QString transferProgressText(qint64 bytes, qint64 total, double bytesPerSecond,
                             const QLocale &locale) {
    QString text = glued(byteCountText(bytes, locale));
    const bool knowsTotal = total > 0;
    if (knowsTotal)
        text += u' ' + QCoreApplication::translate("TransferText", "of") + u' ' +
                glued(byteCountText(total, locale));
    // NaN passes the first test and is caught by the second; past this point the division below
    // has a positive, finite divisor.
    if (bytesPerSecond <= 0 || !std::isfinite(bytesPerSecond))
        return text;
    text += kSeparator + glued(QCoreApplication::translate("TransferText", "%1/s")
                                   .arg(byteCountText(qint64(bytesPerSecond), locale)));
    if (knowsTotal && bytes < total) {
        // 10 bytes left at 4 a second are 2.5 s, shown as 3.
        const double left = double(total - bytes) / bytesPerSecond;
        text += kSeparator + glued(timeLeftText(qint64(std::ceil(left))));
    }
    return text;
}

} // namespace quorvel
