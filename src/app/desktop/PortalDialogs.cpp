// SPDX-License-Identifier: Apache-2.0
#include "PortalDialogs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDesktop, "quorvel.desktop")

namespace quorvel::app {

namespace {

bool themeChosen(const QStringList &arguments, const QProcessEnvironment &environment) {
    if (!environment.value(u"QT_QPA_PLATFORMTHEME"_s).isEmpty())
        return true;
    for (const QString &argument : arguments) {
        if (argument == u"-platformtheme" || argument == u"--platformtheme" ||
            argument.startsWith(u"-platformtheme="))
            return true;
    }
    return false;
}

bool portalAnswers(int timeoutMs) {
    const QString name = u"quorvel-portal-probe"_s;
    bool answered = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            // Ping starts a portal that is installed but not running yet, as a dialog would.
            const QDBusMessage ping = QDBusMessage::createMethodCall(
                u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
            answered = bus.call(ping, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return answered;
}

} // namespace

// A session bus to ask, without the X11 autolaunch that libdbus falls back to, which would start
// a bus of its own just for this question.
bool hasSessionBus(const QProcessEnvironment &environment) {
    if (!environment.value(u"DBUS_SESSION_BUS_ADDRESS"_s).isEmpty())
        return true;
    const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);
    return !runtime.isEmpty() && QFileInfo::exists(runtime + u"/bus"_s);
}

void preventBusAutolaunch(const QProcessEnvironment &environment) {
    // libdbus reads XDG_RUNTIME_DIR's bus itself when the address is unset; only the fallback
    // after that is autolaunch.
    if (!hasSessionBus(environment))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

bool shouldUsePortalDialogs(const QStringList &arguments, const QProcessEnvironment &environment,
                            int timeoutMs) {
    return !themeChosen(arguments, environment) && hasSessionBus(environment) &&
           portalAnswers(timeoutMs);
}

void usePortalDialogsWhereAnswering(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!shouldUsePortalDialogs(arguments, QProcessEnvironment::systemEnvironment()))
        return;
    qputenv("QT_QPA_PLATFORMTHEME", kPortalTheme);
    qCInfo(lcDesktop) << "File dialogs go through the desktop portal";
}

} // namespace quorvel::app
