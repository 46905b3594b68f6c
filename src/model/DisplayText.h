// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace quorvel {

// A byte count as people read file sizes: decimal units (1 KB = 1000 bytes), the unit picked by
// the size, whole kilobytes, one decimal for megabytes and two from gigabytes up, in the
// locale's digits.
QString byteCountText(qint64 bytes, const QLocale &locale = QLocale());

// Seconds since 1970-01-01 UTC as a date alone: day, month spelled out and year, in the locale.
QString dateOnlyText(qint64 secondsSinceEpoch, const QLocale &locale = QLocale());

} // namespace quorvel
