// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace quorvel::styles {

// Where a window without a title bar puts its close, minimise and maximise buttons: the
// desktop's own button layout, as the settings portal reports GNOME's
// org.gnome.desktop.wm.preferences button-layout (followed as it changes), else GTK's
// gtk-decoration-layout in gtk-3.0/settings.ini, else close, maximise and minimise at the
// trailing edge on Linux and the three dots at the leading edge on macOS.
class WindowButtonLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Button names, "close", "minimize" and "maximize", in order from the window's edge inwards
    // for neither: from left to right, as the layout text lists them.
    Q_PROPERTY(QStringList leading READ leading NOTIFY layoutChanged)
    Q_PROPERTY(QStringList trailing READ trailing NOTIFY layoutChanged)
    // The macOS look: coloured dots whose glyphs show on hover.
    Q_PROPERTY(bool dots READ dots CONSTANT)
    // How far the buttons reach in from the window's left and right edges (with a gap after
    // them): the room a toolbar along the top leaves them.
    Q_PROPERTY(int leadingInset READ leadingInset NOTIFY layoutChanged)
    Q_PROPERTY(int trailingInset READ trailingInset NOTIFY layoutChanged)

public:
    struct Layout {
        QStringList leading;
        QStringList trailing;
        bool operator==(const Layout &) const = default;
    };

    // A layout text as GTK and GNOME write it, "close,minimize:maximize": the buttons before the
    // colon go to the left, the others to the right; names other than the three (appmenu, icon,
    // menu, spacer) are skipped, as is a second mention.
    static Layout parse(const QString &text);
    static QString platformDefault();

    // `watchDesktop` false keeps to `text` (empty: the platform default) and asks nobody.
    explicit WindowButtonLayout(const QString &text = {}, bool watchDesktop = true,
                                QObject *parent = nullptr);
    static WindowButtonLayout *create(QQmlEngine *, QJSEngine *);

    QStringList leading() const { return m_layout.leading; }
    QStringList trailing() const { return m_layout.trailing; }
    static bool dots();
    int leadingInset() const { return inset(m_layout.leading.size()); }
    int trailingInset() const { return inset(m_layout.trailing.size()); }

    // The buttons' size and spacing, as WindowControls draws them.
    static int buttonSize() { return dots() ? 12 : 22; }
    static int buttonSpacing() { return dots() ? 8 : 6; }
    static constexpr int kEdgeMargin = 14;
    Q_INVOKABLE void setLayoutText(const QString &text);

signals:
    void layoutChanged();

private:
    static int inset(qsizetype buttons);
    void watchPortal();

    Layout m_layout;
};

} // namespace quorvel::styles
