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

Q_LOGGING_CATEGORY(lcApp, "quorvel.app")

namespace quorvel::app {

AppContext::AppContext(APIService *service, AuthManager *auth, UploadManager *uploads,
                       QString shareLinkRoot, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_auth(auth)
    , m_uploads(uploads)
    , m_shareLinkRoot(std::move(shareLinkRoot)) {}

AppContext::~AppContext() {
    for (const auto &window : std::as_const(m_windows))
        delete window.data();
}

bool AppContext::hasFilePane() {
#ifdef QUORVEL_HAS_FILE_PANE
    return true;
#else
    return false;
#endif
}

QUrl AppContext::logo() {
    // An application build that brands itself adds this file to its resources.
    const QString path = u":/quorvel/logobar.png"_s;
    return QFile::exists(path) ? QUrl(u"qrc"_s + path) : QUrl();
}

void AppContext::setWindowSource(QQmlEngine *engine, const QUrl &url) {
    m_engine = engine;
    m_windowUrl = url;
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
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.append(window);
    // A closed window is gone for good, with its browser state; the others stay.
    connect(window, &QWindow::visibleChanged, this, [this, guard = QPointer(window)] {
        if (!guard || guard->isVisible())
            return;
        m_windows.removeAll(guard);
        guard->deleteLater();
        emit windowCountChanged();
    });
    emit windowCountChanged();
    window->show();
    return window;
}

void AppContext::mainWindowShown() {
    emit mainWindowAppeared();
}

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

void AppContext::stopTransfers() {
    if (m_uploads)
        m_uploads->cancelAll();
    for (const auto &downloads : m_downloads) {
        if (downloads)
            downloads->cancelAll();
    }
}

} // namespace quorvel::app
