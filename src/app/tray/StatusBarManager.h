// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "MenuBarState.h"
#include "TrayDragHover.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSize>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QQuickView;
class QSystemTrayIcon;

namespace quorvel {
class AuthManager;
class UploadManager;
} // namespace quorvel

namespace quorvel::tray {

// The tray item and its panel for the whole run: the monochrome application icon described
// "Quorvel" whose click opens or closes a frameless 280 by 380 panel hanging off the icon. The
// panel takes the keyboard focus and closes as soon as it loses it, as when the user clicks
// elsewhere, or on Escape. The item also carries a menu ("Open Quorvel", the storage line, "Quit"):
// hosts of StatusNotifierItems open it on a click that may never reach the application, and show an
// item without one as dead. Where the tray lets the application see drags over the icon (an
// XEmbed tray), a drag resting on it for half a second opens the panel too, for the drop.
class StatusBarManager : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kPanelSize{280, 380};
    // The application icon's monochrome variant in the icon theme (hicolor/symbolic/apps).
    static constexpr const char *kTrayIconName = "io.quorvel.Quorvel-symbolic";

    // `engine` must have the application's QML modules (app::prepareEngine) and outlive this.
    StatusBarManager(AuthManager *auth, UploadManager *uploads, QQmlEngine *engine,
                     QObject *parent = nullptr);
    ~StatusBarManager() override;

    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    QMenu *statusMenu() const { return m_menu.get(); }
    QQuickView *popover() const { return m_popover.get(); }
    MenuBarState *state() const { return m_state; }
    bool isPopoverShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // The tray item's click.
    void togglePopover();

private:
    void setupStatusItem();
    QIcon trayIcon() const;
    void setupMenu();
    void setupPopover();
    void showPopover();
    void closePopover();
    void popoverActiveChanged();
    // The panel lost the focus: close it, unless a drag may be on its way to its drop area.
    void considerClosing();

    QPointer<QQmlEngine> m_engine;
    MenuBarState *m_state;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_storageLine = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QQuickView> m_popover;
    // When the panel last closed because it lost the focus: the click on the icon that took
    // the focus away arrives just after, and must not open the panel again.
    QElapsedTimer m_closedOnFocusLoss;
    // Asks again while a press elsewhere, perhaps a drag, goes on.
    QTimer m_closeCheck;
    bool m_dragOver = false;
    // Where the platform cannot say whether a button is held: one short wait for a drag.
    bool m_waitedForDrag = false;
    TrayDragHover m_dragHover;
};

} // namespace quorvel::tray
