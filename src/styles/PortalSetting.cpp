// SPDX-License-Identifier: Apache-2.0
#include "PortalSetting.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

// Reads one portal setting over the session bus and then follows it. The first reply and later
// change signals take separate paths, through answered and settingChanged, but both strip the
// D-Bus variants and end in valueArrived. Warnings go to the logging category defined with
// ColorScheme.
Q_DECLARE_LOGGING_CATEGORY(lcScheme)

namespace quorvel::styles {

namespace {

const QString kPortal = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettings = u"org.freedesktop.portal.Settings"_s;

// Read answers a variant holding the value, older portals one more level down.
QVariant unwrapped(QVariant value) {
    // Peels as many levels as there are: a variant in a variant holding 1 gives 1, and a plain
    // value passes unchanged.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

PortalSetting::PortalSetting(QString group, QString key, QObject *parent)
    : QObject(parent)
    , m_group(std::move(group))
    , m_key(std::move(key)) {}

bool PortalSetting::watch() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Subscribed before the read is sent, so a change in between is not missed. If subscribing
    // fails, the value is still read once.
    if (!bus.connect(kPortal, kPortalPath, kSettings, u"SettingChanged"_s, this,
                     SLOT(settingChanged(QDBusMessage))))
        qCWarning(lcScheme) << "Cannot follow the desktop portal's settings:"
                            << bus.lastError().message();
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, u"Read"_s);
    read << m_group << m_key;
    // The call gives up after 3000 ms, which arrives as an error in answered. As a child of this
    // object, the watcher goes with it.
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &PortalSetting::answered);
    return true;
}

void PortalSetting::answered(QDBusPendingCallWatcher *call) {
    // Deferred because the watcher is still emitting the signal that led here.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        emit unanswered(reply.error().message());
        return;
    }
    emit valueArrived(unwrapped(reply.value().variant()));
}

void PortalSetting::settingChanged(const QDBusMessage &change) {
    const QVariantList arguments = change.arguments();
    // The signal is sent for other settings too. The size is checked first, as at() needs a valid
    // index.
    if (arguments.size() != 3 || arguments.at(0).toString() != m_group ||
        arguments.at(1).toString() != m_key)
        return;
    emit valueArrived(unwrapped(arguments.at(2)));
}

} // namespace quorvel::styles
