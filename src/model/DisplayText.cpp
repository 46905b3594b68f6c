// SPDX-License-Identifier: Apache-2.0
#include "model/DisplayText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace quorvel {

QString byteCountText(qint64 bytes, const QLocale &locale) {
    if (bytes == 0)
        return QCoreApplication::translate("DisplayText", "Zero KB");
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000)
        return magnitude == 1 ? QCoreApplication::translate("DisplayText", "%1 byte")
                                    .arg(locale.toString(bytes))
                              : QCoreApplication::translate("DisplayText", "%1 bytes")
                                    .arg(locale.toString(bytes));

    static constexpr std::array<const char *, 6> units = {
        QT_TRANSLATE_NOOP("DisplayText", "KB"), QT_TRANSLATE_NOOP("DisplayText", "MB"),
        QT_TRANSLATE_NOOP("DisplayText", "GB"), QT_TRANSLATE_NOOP("DisplayText", "TB"),
        QT_TRANSLATE_NOOP("DisplayText", "PB"), QT_TRANSLATE_NOOP("DisplayText", "EB")};
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    // Round first, so that 999,999 bytes read as 1 MB rather than 1,000 KB.
    auto decimalsFor = [](size_t u) { return u == 0 ? 0 : (u == 1 ? 1 : 2); };
    while (unit + 1 < units.size()) {
        const double scale = std::pow(10.0, decimalsFor(unit));
        if (std::fabs(std::round(value * scale) / scale) < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    const int decimals = decimalsFor(unit);
    QString number = locale.toString(value, 'f', decimals);
    // "2 MB", not "2.0 MB".
    if (decimals > 0) {
        const QString zero = locale.zeroDigit();
        while (number.endsWith(zero))
            number.chop(zero.size());
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return number + u' ' + QCoreApplication::translate("DisplayText", units[unit]);
}

namespace {

// The locale's long date format, less its weekday: "December 21, 2026", "21. Dezember 2026".
QString dateOnlyFormat(const QLocale &locale) {
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat).remove(weekday).trimmed();
    if (format.endsWith(u','))
        format.chop(1);
    return format;
}

} // namespace

QString dateOnlyText(qint64 secondsSinceEpoch, const QLocale &locale) {
    const QDate date = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime().date();
    // Kept for the last locale asked: a list row asks twice per entry it shows, and working out
    // the format took most of that.
    thread_local QLocale lastLocale;
    thread_local QString lastFormat = dateOnlyFormat(lastLocale);
    if (locale != lastLocale) {
        lastLocale = locale;
        lastFormat = dateOnlyFormat(locale);
    }
    return locale.toString(date, lastFormat);
}

} // namespace quorvel
