// SPDX-License-Identifier: Apache-2.0
#include "TrayHost.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

namespace quorvel::testing::trayhost {

bool waitForTray(int timeoutMs) {
    return QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, timeoutMs);
}

int embeddedIconCount() {
    // trayer draws its icons inside the window named "panel": one socket window per embedded
    // icon, beside a 1x1 window of its own.
    QProcess info;
    info.start(u"xwininfo"_s, {u"-name"_s, u"panel"_s, u"-tree"_s});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return -1;
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    // Direct children are indented by five spaces; their own children by more.
    const QRegularExpression child(u"^     0x[0-9a-f]+ .*\\)\\s+(\\d+)x(\\d+)[+-]"_s,
                                   QRegularExpression::MultilineOption);
    int count = 0;
    for (const QRegularExpressionMatch &match : child.globalMatch(out)) {
        if (match.captured(1) != u"1" || match.captured(2) != u"1")
            ++count;
    }
    return count;
}

} // namespace quorvel::testing::trayhost
