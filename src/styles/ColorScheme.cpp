// SPDX-License-Identifier: Apache-2.0
#include "ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcScheme, "quorvel.styles")

namespace quorvel::styles {

namespace {

const QString kPortal = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettings = u"org.freedesktop.portal.Settings"_s;
const QString kAppearance = u"org.freedesktop.appearance"_s;
const QString kColorScheme = u"color-scheme"_s;

// Read answers a variant holding the value, older portals one more level down.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

bool paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

ColorScheme::ColorScheme(Choice choice, bool watch, QObject *parent)
    : QObject(parent)
    , m_choice(choice) {
    if (qApp)
        qApp->installEventFilter(this);
    if (watch)
        watchPortal();
    update();
}

ColorScheme::~ColorScheme() = default;

ColorScheme *ColorScheme::create(QQmlEngine *, QJSEngine *) {
    return new ColorScheme(configuredChoice());
}

ColorScheme::Choice ColorScheme::choiceFromText(const QString &text) {
    const QString choice = text.trimmed().toLower();
    if (choice == u"light")
        return Choice::Light;
    if (choice == u"dark")
        return Choice::Dark;
    if (!choice.isEmpty() && choice != u"system")
        qCWarning(lcScheme).noquote()
            << "appearance/colorScheme is" << text << "- not system, light or dark; following the"
            << "desktop";
    return Choice::System;
}

ColorScheme::Choice ColorScheme::configuredChoice() {
    const QString environment = qEnvironmentVariable("QUORVEL_COLOR_SCHEME");
    if (!environment.isEmpty())
        return choiceFromText(environment);
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, u"quorvel/quorvel.conf"_s);
    if (file.isEmpty())
        return Choice::System;
    const QSettings settings(file, QSettings::IniFormat);
    return choiceFromText(settings.value(u"appearance/colorScheme"_s).toString());
}

void ColorScheme::setChoice(Choice choice) {
    if (choice == m_choice)
        return;
    m_choice = choice;
    emit choiceChanged();
    update();
}

void ColorScheme::setDesktop(uint portalValue) {
    // Values beyond the three the portal defines mean no preference.
    const Desktop desktop = portalValue <= 2 ? Desktop(portalValue) : Desktop::NoPreference;
    m_desktop = desktop;
    update();
}

void ColorScheme::update() {
    bool dark = true;
    switch (m_choice) {
    case Choice::Light:
        dark = false;
        break;
    case Choice::Dark:
        dark = true;
        break;
    case Choice::System:
        if (m_desktop && *m_desktop != Desktop::NoPreference)
            dark = *m_desktop == Desktop::PrefersDark;
        else
            dark = qApp ? paletteIsDark() : true;
        break;
    }
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

bool ColorScheme::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void ColorScheme::watchPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!bus.connect(kPortal, kPortalPath, kSettings, u"SettingChanged"_s, this,
                     SLOT(settingChanged(QDBusMessage))))
        qCWarning(lcScheme) << "Cannot follow the desktop portal's settings:"
                            << bus.lastError().message();
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, u"Read"_s);
    read << kAppearance << kColorScheme;
    // Never a blocking call: a portal that is slow to start must not hold up the first frame.
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &ColorScheme::portalAnswered);
}

void ColorScheme::portalAnswered(QDBusPendingCallWatcher *call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        qCDebug(lcScheme) << "No colour scheme from the desktop portal:" << reply.error().message();
        return;
    }
    bool ok = false;
    const uint value = unwrapped(reply.value().variant()).toUInt(&ok);
    if (ok)
        setDesktop(value);
}

void ColorScheme::settingChanged(const QDBusMessage &change) {
    const QVariantList arguments = change.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != kAppearance ||
        arguments.at(1).toString() != kColorScheme)
        return;
    bool ok = false;
    const uint scheme = unwrapped(arguments.at(2)).toUInt(&ok);
    if (ok)
        setDesktop(scheme);
}

} // namespace quorvel::styles
