// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <memory>

namespace quorvel::app {
class AppContext;
}

namespace quorvel::tray {

class StatusBarManager;

// The application entry's setupStatusBar(): the tray item is made the first time a signed-in
// main window of `context` comes on screen, and never again in the run, whatever signs out,
// signs in or opens later. Without a system tray the application goes on without the item and
// says so once.
class StatusBarSetup : public QObject {
    Q_OBJECT

public:
    using TrayProbe = std::function<bool()>;

    // `trayAvailable` defaults to QSystemTrayIcon::isSystemTrayAvailable.
    StatusBarSetup(app::AppContext *context, QQmlEngine *engine, TrayProbe trayAvailable = {},
                   QObject *parent = nullptr);
    ~StatusBarSetup() override;

    StatusBarManager *statusBarManager() const { return m_manager.get(); }
    void setupStatusBar();

private:
    QPointer<app::AppContext> m_context;
    QPointer<QQmlEngine> m_engine;
    TrayProbe m_trayAvailable;
    bool m_done = false;
    std::unique_ptr<StatusBarManager> m_manager;
};

} // namespace quorvel::tray
