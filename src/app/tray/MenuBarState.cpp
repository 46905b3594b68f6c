// SPDX-License-Identifier: Apache-2.0
#include "MenuBarState.h"

#include "AppContext.h"

#include "model/DisplayText.h"

#include <QGuiApplication>
#include <QWindow>

#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// The module is a static library: whoever uses the panel's state also needs its QML types.
Q_IMPORT_QML_PLUGIN(Quorvel_TrayPlugin)

using namespace Qt::StringLiterals;

namespace quorvel::tray {

// Turns the session's sign-in and storage figures into the text, ratio and tint the tray shows,
// and passes dropped files to the upload planner. Figures are worked out anew on each read, so the
// two signals forwarded here are what tell bindings to read again. Quitting goes through the guard
// from setTransferGuard(): quit() raises the question while transfers are active, and
// stopTransfers() or keepRunning() clears it.
MenuBarState::MenuBarState(AuthManager *auth, UploadManager *uploads, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_uploads(uploads)
    , m_planner(uploads) {
    connect(auth, &AuthManager::isAuthenticatedChanged, this, &MenuBarState::sessionChanged);
    connect(auth, &AuthManager::storageChanged, this, &MenuBarState::storageChanged);
}

QUrl MenuBarState::logo() {
    return app::AppContext::logo();
}

bool MenuBarState::showsOffline() const {
    // The pointer turns null once the AuthManager is destroyed, which then counts as offline.
    return !m_auth || !m_auth->isAuthenticated();
}

bool MenuBarState::hasStorage() const {
    return m_auth && m_auth->hasStorage();
}

QString MenuBarState::usageText() const {
    if (!hasStorage())
        return {};
    const qint64 used = m_auth->storageUsed();
    return byteCountText(used) + u" / "_s + byteCountText(used + m_auth->storageRemaining());
}

double MenuBarState::usageRatio() const {
    if (!hasStorage())
        return 0;
    const qint64 used = m_auth->storageUsed();
    const qint64 total = used + m_auth->storageRemaining();
    // The floor of 1 keeps an account with 0 used and 0 remaining at ratio 0 instead of dividing
    // by zero.
    return double(used) / double(std::max<qint64>(total, 1));
}

MenuBarState::Tint MenuBarState::tintFor(double ratio) {
    // Both limits are exclusive: 80 used with 20 remaining gives 0.8 and Orange, while exactly
    // 0.75 is still Accent.
    if (ratio > 0.9)
        return Tint::Red;
    if (ratio > 0.75)
        return Tint::Orange;
    return Tint::Accent;
}

MenuBarState::Tint MenuBarState::usageTint() const {
    return tintFor(usageRatio());
}

QString MenuBarState::storageLine() const {
    return hasStorage() ? tr("Storage: %1").arg(usageText()) : tr("Not logged in");
}

bool MenuBarState::drop(const QList<QUrl> &urls) {
    if (!m_auth || !m_uploads || !m_auth->hasToken())
        return true;
    // No check that a URL names a local file: the upload manager reports what it cannot read.
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toString(QUrl::PreferLocalFile));
    // No window's listing counts here: the root is listed afresh.
    m_planner.submit(UploadPlanner::entriesInto(paths, QString()), m_auth->token());
    return true;
}

void MenuBarState::openApplication() {
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // The panel and other helper windows are not the application's windows.
        if (window->type() != Qt::Window || !window->isVisible())
            continue;
        // Clears only the minimized flag, so a window that was also maximized comes back
        // maximized.
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
    }
    // Emitted even when windows were just raised, so the receiver has to check for open ones
    // itself.
    emit openRequested();
}

void MenuBarState::setTransferGuard(std::function<int()> activeTransfers,
                                    std::function<void()> stopAll) {
    m_activeTransfers = std::move(activeTransfers);
    m_stopAll = std::move(stopAll);
}

void MenuBarState::setConfirmingQuit(bool confirming) {
    if (m_confirmingQuit == confirming)
        return;
    m_confirmingQuit = confirming;
    emit confirmingQuitChanged();
}

bool MenuBarState::quit() {
    // Without a guard set, nothing counts as active and quitting is allowed at once.
    if (m_activeTransfers && m_activeTransfers() > 0) {
        setConfirmingQuit(true);
        return false;
    }
    return true;
}

void MenuBarState::stopTransfers() {
    if (m_stopAll)
        m_stopAll();
    // Only the question is cleared here; ending the run is left to the caller.
    setConfirmingQuit(false);
}

void MenuBarState::keepRunning() {
    setConfirmingQuit(false);
}

} // namespace quorvel::tray
