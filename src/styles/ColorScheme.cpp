// SPDX-License-Identifier: Apache-2.0
#include "ColorScheme.h"

#include "PortalSetting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

// Settles light or dark from the user's choice, the desktop portal's value and the platform
// palette. Each of these inputs ends in update(), which works out the result afresh and emits
// darkChanged only when it differs. The portal answers asynchronously, so the palette may decide
// first and be overruled later.
Q_LOGGING_CATEGORY(lcScheme, "quorvel.styles")

namespace quorvel::styles {

namespace {

bool paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

ColorScheme::ColorScheme(Choice choice, bool watch, QObject *parent)
    : QObject(parent)
    , m_choice(choice) {
    // Without an application object there is no palette to follow, and update() then falls back to
    // dark.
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
    // An empty text, as from a missing settings key, means system without a warning.
    if (!choice.isEmpty() && choice != u"system")
        qCWarning(lcScheme).noquote()
            << "appearance/colorScheme is" << text << "- not system, light or dark; following the"
            << "desktop";
    return Choice::System;
}

ColorScheme::Choice ColorScheme::configuredChoice() {
    const QString environment = qEnvironmentVariable("QUORVEL_COLOR_SCHEME");
    // A non-empty variable decides alone: even an unknown word there gives system, and the file is
    // not read.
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
    // Handlers of choiceChanged still read the previous dark value; darkChanged follows if it
    // turns out different.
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
        // No answer yet and an answer of no preference both leave the decision to the palette.
        if (m_desktop && *m_desktop != Desktop::NoPreference)
            dark = *m_desktop == Desktop::PrefersDark;
        else
            dark = qApp ? paletteIsDark() : true;
        break;
    }
    // m_dark starts true, so a scheme that begins dark emits nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

bool ColorScheme::eventFilter(QObject *watched, QEvent *event) {
    // The filter sits on the application and sees events for other objects too, hence the check on
    // watched. The event is passed on, not consumed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void ColorScheme::watchPortal() {
    auto *setting = new PortalSetting(u"org.freedesktop.appearance"_s, u"color-scheme"_s, this);
    connect(setting, &PortalSetting::valueArrived, this, [this](const QVariant &value) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // A value that is not a number leaves the last known preference in place.
        if (ok)
            setDesktop(scheme);
    });
    connect(setting, &PortalSetting::unanswered, this, [](const QString &why) {
        qCDebug(lcScheme) << "No colour scheme from the desktop portal:" << why;
    });
    // Started after both connections are made. Without a session bus neither signal comes and the
    // palette keeps deciding.
    setting->watch();
}

} // namespace quorvel::styles
