// SPDX-License-Identifier: Apache-2.0
#include "StatusBarSetup.h"

#include "StatusBarManager.h"

#include "AppContext.h"

#include <QLoggingCategory>
#include <QSystemTrayIcon>

// Starts the tray item once a main window has appeared and ties it to the application context. The
// context's signal runs the setup, which a flag limits to one pass. That pass probes for a tray,
// builds the manager, lends the manager's state two callbacks into the context's transfers and
// routes its open requests back to the context.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

namespace quorvel::tray {

StatusBarSetup::StatusBarSetup(app::AppContext *context, QQmlEngine *engine,
                               TrayProbe trayAvailable, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_engine(engine)
    , m_trayAvailable(trayAvailable ? std::move(trayAvailable)
                                    : TrayProbe(&QSystemTrayIcon::isSystemTrayAvailable)) {
    connect(context, &app::AppContext::mainWindowAppeared, this, &StatusBarSetup::setupStatusBar);
}

StatusBarSetup::~StatusBarSetup() = default;

void StatusBarSetup::setupStatusBar() {
    if (m_done || !m_context || !m_engine)
        return;
    // Set before the probe, so a missing tray also uses up the one attempt and later windows do
    // not probe again.
    m_done = true;
    if (!m_trayAvailable()) {
        qCInfo(lcTray, "No system tray available; Quorvel runs without its tray item");
        return;
    }
    m_manager = std::make_unique<StatusBarManager>(m_context->authManager(),
                                                   m_context->uploadManager(), m_engine);
    // The callbacks hold a QPointer, so a context that is already gone counts as 0 active
    // transfers.
    QPointer<app::AppContext> context = m_context;
    m_manager->state()->setTransferGuard(
        [context] { return context ? context->activeTransfers() : 0; },
        [context] {
            if (context)
                context->stopTransfers();
        });
    m_context->setTrayPresent(true);
    connect(m_manager->state(), &MenuBarState::openRequested, m_context.data(),
            &app::AppContext::openWindowIfNone);
}

} // namespace quorvel::tray
