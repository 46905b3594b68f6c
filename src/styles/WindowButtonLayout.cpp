// SPDX-License-Identifier: Apache-2.0
#include "WindowButtonLayout.h"

#include "PortalSetting.h"

#include <QSettings>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quorvel::styles {

namespace {

// Turns a button layout text into ordered button names for the left and right window edges, and
// works out the room they take. The constructor settles a layout at once from the given text,
// GTK's settings file or the platform default, and only then starts watching the portal, whose
// values arrive through setLayoutText(). Both paths use parse() and fall back to the default when
// no known button is named, so m_layout names at least one button from construction on.
const QString kGroup = u"org.gnome.desktop.wm.preferences"_s;
const QString kKey = u"button-layout"_s;

QStringList buttons(const QString &side, QStringList &seen) {
    QStringList found;
    for (const QString &piece : side.split(u',', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        const bool known = name == u"close" || name == u"minimize" || name == u"maximize";
        // `seen` is shared by both sides, so the first mention wins across the colon:
        // "close:close,maximize" gives close on the left and only maximize on the right.
        if (known && !seen.contains(name)) {
            seen.append(name);
            found.append(name);
        }
    }
    return found;
}

QString gtkLayout() {
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, u"gtk-3.0/settings.ini"_s);
    if (file.isEmpty())
        return {};
    return QSettings(file, QSettings::IniFormat)
        .value(u"Settings/gtk-decoration-layout"_s)
        .toString();
}

} // namespace

WindowButtonLayout::Layout WindowButtonLayout::parse(const QString &text) {
    QStringList seen;
    const qsizetype colon = text.indexOf(u':');
    Layout layout;
    // Without a colon the whole text counts as the left side, and the right stays empty.
    layout.leading = buttons(colon < 0 ? text : text.left(colon), seen);
    if (colon >= 0)
        layout.trailing = buttons(text.mid(colon + 1), seen);
    return layout;
}

QString WindowButtonLayout::platformDefault() {
#ifdef Q_OS_MACOS
    return u"close,minimize,maximize:"_s;
#else
    return u":minimize,maximize,close"_s;
#endif
}

bool WindowButtonLayout::dots() {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

WindowButtonLayout::WindowButtonLayout(const QString &text, bool watchDesktop, QObject *parent)
    : QObject(parent) {
    QString layout = text;
    if (layout.isEmpty() && watchDesktop)
        layout = gtkLayout();
    m_layout = parse(layout);
    if (m_layout.leading.isEmpty() && m_layout.trailing.isEmpty())
        m_layout = parse(platformDefault());
    if (watchDesktop)
        watchPortal();
}

WindowButtonLayout *WindowButtonLayout::create(QQmlEngine *, QJSEngine *) {
    return new WindowButtonLayout();
}

int WindowButtonLayout::inset(qsizetype buttons) {
    // Without this the formula would still count the margins, and an empty side would reserve
    // space.
    if (buttons == 0)
        return 0;
    // Edge margin, buttons, the gaps between them, then 8 after the last. Three 22-wide buttons
    // with gaps of 6 give 14 + 66 + 12 + 8 = 100.
    return kEdgeMargin + int(buttons) * buttonSize() + int(buttons - 1) * buttonSpacing() + 8;
}

void WindowButtonLayout::setLayoutText(const QString &text) {
    Layout layout = parse(text);
    // A layout without any of the three would leave the window with no way to close it.
    if (layout.leading.isEmpty() && layout.trailing.isEmpty())
        layout = parse(platformDefault());
    // Layouts are compared after parsing, so a text that differs only in spaces or skipped names
    // emits nothing.
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit layoutChanged();
}

void WindowButtonLayout::watchPortal() {
    auto *setting = new PortalSetting(kGroup, kKey, this);
    connect(setting, &PortalSetting::valueArrived, this, [this](const QVariant &value) {
        const QString text = value.toString();
        // An empty value keeps the current layout; passing it on would replace a GTK layout with
        // the platform default.
        if (!text.isEmpty())
            setLayoutText(text);
    });
    setting->watch();
}

} // namespace quorvel::styles
