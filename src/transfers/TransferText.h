// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLocale>
#include <QString>

namespace quorvel {

// The line under a running transfer's name: "12.4 MB of 1.02 GB · 38.1 MB/s · 25 s left".
// Without a known total: bytes and rate only; without a known rate (0): no rate and no time
// left.
QString transferProgressText(qint64 bytes, qint64 total, double bytesPerSecond,
                             const QLocale &locale = QLocale());

// "25 s left", "4 min left", "2 h 5 min left"; rounded up, so it never promises too little.
QString timeLeftText(qint64 seconds);

} // namespace quorvel
