// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace quorvel::styles {

// One setting of the desktop portal's Settings interface: read once without blocking, as a
// portal slow to start must not hold up the first frame, then followed through the portal's
// change signal. Where no portal answers, nothing arrives.
class PortalSetting : public QObject {
    Q_OBJECT

public:
    PortalSetting(QString group, QString key, QObject *parent = nullptr);

    // Asks for the value and follows its changes; false without a session bus.
    bool watch();

signals:
    // The value as read or as changed, unwrapped from the variants it comes in.
    void valueArrived(const QVariant &value);
    // The first read failed: why, in the bus's words.
    void unanswered(const QString &why);

public slots:
    // The portal's change signal, (ssv). QtDBus delivers to public slots only, and in Qt 6.4
    // not to one that takes the QDBusVariant itself.
    void settingChanged(const QDBusMessage &change);

private:
    void answered(QDBusPendingCallWatcher *call);

    QString m_group;
    QString m_key;
};

} // namespace quorvel::styles
