// SPDX-License-Identifier: Apache-2.0
#include "AppContext.h"

#include "service/APIService.h"
#include "session/AuthManager.h"
#include "transfers/UploadManager.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

// Creates, tracks and closes the application's windows and ends the run through the exit handler.
// setWindowSource() has to come before newWindow(), which otherwise returns null. Each new window
// joins m_windows and leaves it when hidden; hiding the last one calls quit() unless a tray item
// is present. Transfers are counted and cancelled across the one upload manager and the registered
// download managers.
Q_LOGGING_CATEGORY(lcApp, "quorvel.app")

namespace quorvel::app {

AppContext::AppContext(APIService *service, AuthManager *auth, UploadManager *uploads,
                       QString shareLinkRoot, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_auth(auth)
    , m_uploads(uploads)
    , m_shareLinkRoot(std::move(shareLinkRoot)) {}

// Disconnects before deleting, because a window hidden by its own destruction would run the
// visibleChanged handler, which edits m_windows during this loop and may call quit().
AppContext::~AppContext() {
    for (const auto &window : std::as_const(m_windows)) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
        delete window.data();
    }
}

QUrl AppContext::logo() {
    // An application build that brands itself adds this file to its resources.
    const QString path = u":/quorvel/logobar.png"_s;
    return QFile::exists(path) ? QUrl(u"qrc"_s + path) : QUrl();
}

QString AppContext::serviceHost() const {
    if (!m_service)
        return {};
    const QUrl root(m_service->apiRoot());
    // The ASCII form of an international name, so that a look-alike host cannot pass as another.
    QString host = root.host(QUrl::EncodeUnicode);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int defaultPort = root.scheme() == u"http" ? 80 : 443;
    if (root.port(defaultPort) != defaultPort)
        host += u':' + QString::number(root.port());
    return host;
}

void AppContext::setSettingsProblem(const QString &problem) {
    if (problem == m_settingsProblem)
        return;
    m_settingsProblem = problem;
    emit settingsProblemChanged();
}

// The quit connection is queued because quit() deletes windows, and Qt.quit() may be called by a
// script of one of them that is still running.
void AppContext::setWindowSource(QQmlEngine *engine, const QUrl &url) {
    if (m_engine)
        disconnect(m_engine, &QQmlEngine::quit, this, &AppContext::quit);
    m_engine = engine;
    m_windowUrl = url;
    // Windows are made by components, not by the engine's load path, so nothing else hears
    // Qt.quit().
    if (engine)
        connect(engine, &QQmlEngine::quit, this, &AppContext::quit, Qt::QueuedConnection);
}

void AppContext::quit() {
    if (m_quitting)
        return;
    m_quitting = true;
    // The list is emptied before any window is deleted, so code that runs during deletion sees no
    // half-closed windows; m_quitting turns a nested quit() into a no-op.
    const auto windows = m_windows;
    m_windows.clear();
    for (const auto &window : windows) {
        if (!window)
            continue;
        disconnect(window, nullptr, this, nullptr);
        delete window.data();
    }
    emit windowCountChanged();
    m_quitting = false;
    if (m_exit)
        m_exit(0);
}

void AppContext::openWindowIfNone() {
    if (m_windows.isEmpty())
        newWindow();
}

QList<QQuickWindow *> AppContext::windows() const {
    QList<QQuickWindow *> list;
    for (const auto &window : m_windows) {
        if (window)
            list.append(window.data());
    }
    return list;
}

QQuickWindow *AppContext::newWindow() {
    if (!m_engine || m_windowUrl.isEmpty())
        return nullptr;
    QQmlComponent component(m_engine, m_windowUrl);
    if (component.isError()) {
        qCWarning(lcApp).noquote() << "Cannot create a window:" << component.errorString();
        return nullptr;
    }
    QObject *object =
        component.createWithInitialProperties({{u"app"_s, QVariant::fromValue(this)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCWarning(lcApp) << "Cannot create a window:" << component.errorString();
        delete object;
        return nullptr;
    }
    // Without this the QML engine could take ownership of the parentless window once newWindow()
    // returns it to a script, and garbage-collect it.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.append(window);
    // A closed window is gone for good, with its browser state; the others stay.
    connect(window, &QWindow::visibleChanged, this, [this, guard = QPointer(window)] {
        if (!guard || guard->isVisible())
            return;
        // Leaves the list before quit() can run below, so quit() does not delete the window while
        // it is still emitting this signal; deleteLater() frees it afterwards.
        m_windows.removeAll(guard);
        guard->deleteLater();
        emit windowCountChanged();
        // The last window closed: the tray item keeps the run going; without one it ends.
        if (m_windows.isEmpty() && !m_trayPresent)
            quit();
    });
    emit windowCountChanged();
    window->show();
    return window;
}

void AppContext::openForAnotherLaunch() {
    const QList<QQuickWindow *> open = windows();
    QQuickWindow *window = nullptr;
    // Only a single, minimised window is reused; with none, several, or one that is not minimised,
    // a new window opens.
    if (open.size() == 1 && (open.first()->windowStates() & Qt::WindowMinimized)) {
        window = open.first();
        // Clears just the minimised bit, so a maximised window comes back maximised.
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    } else {
        window = newWindow();
    }
    if (!window)
        return;
    window->raise();
    window->requestActivate();
}

void AppContext::mainWindowShown() {
    emit mainWindowAppeared();
}

// Drops managers already destroyed, and ignores repeats so that activeTransfers() counts each
// manager once.
void AppContext::addDownloadManager(DownloadManager *downloads) {
    m_downloads.removeAll(nullptr);
    if (downloads && !m_downloads.contains(downloads))
        m_downloads.append(downloads);
}

int AppContext::activeTransfers() const {
    int active = m_uploads ? m_uploads->activeCount() : 0;
    for (const auto &downloads : m_downloads) {
        if (downloads)
            active += downloads->activeCount();
    }
    return active;
}

// quit() does not call this; a caller that wants transfers cancelled has to do so itself.
void AppContext::stopTransfers() {
    if (m_uploads)
        m_uploads->cancelAll();
    for (const auto &downloads : m_downloads) {
        if (downloads)
            downloads->cancelAll();
    }
}

} // namespace quorvel::app
