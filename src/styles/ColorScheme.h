// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quorvel::styles {

// Whether the application draws light or dark. The user's choice in the settings
// (`appearance/colorScheme` = system, light or dark in quorvel/quorvel.conf, or
// QUORVEL_COLOR_SCHEME) comes first; under "system" the desktop's colour scheme as the XDG
// settings portal reports it (org.freedesktop.appearance color-scheme), followed as it changes;
// where the portal is absent or has no preference, the lightness of the platform palette's
// window colour.
class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Choice choice READ choice WRITE setChoice NOTIFY choiceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    enum class Choice { System, Light, Dark };
    Q_ENUM(Choice)
    // The portal's color-scheme values.
    enum class Desktop : uint { NoPreference = 0, PrefersDark = 1, PrefersLight = 2 };

    // `watchPortal` false leaves the session bus alone (the desktop then says nothing).
    explicit ColorScheme(Choice choice, bool watchPortal = true, QObject *parent = nullptr);
    ~ColorScheme() override;

    // One per QML engine, with the user's choice from the settings.
    static ColorScheme *create(QQmlEngine *engine, QJSEngine *);

    // "system", "light" or "dark", in any letter case; anything else is "system", with a warning.
    static Choice choiceFromText(const QString &text);
    // The user's choice as the settings and the environment hold it.
    static Choice configuredChoice();

    Choice choice() const { return m_choice; }
    void setChoice(Choice choice);
    bool isDark() const { return m_dark; }
    // What the desktop last said, if it said anything.
    std::optional<Desktop> desktop() const { return m_desktop; }
    // As when the portal reports a value (a reply or a change signal).
    void setDesktop(uint portalValue);

signals:
    void choiceChanged();
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchPortal();
    void update();

    Choice m_choice;
    std::optional<Desktop> m_desktop;
    bool m_dark = true;
};

} // namespace quorvel::styles
