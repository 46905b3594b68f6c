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
    // trayer draws its icons inside the window named "panel"; each embedded icon is one child.
    QProcess info;
    info.start(u"xwininfo"_s, {u"-name"_s, u"panel"_s, u"-children"_s});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return -1;
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QRegularExpression children(u"^\\s*(\\d+) child(ren)?[:.]"_s,
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = children.match(out);
    if (match.hasMatch())
        return match.captured(1).toInt();
    return out.contains(u"No children"_s) ? 0 : -1;
}

} // namespace quorvel::testing::trayhost
