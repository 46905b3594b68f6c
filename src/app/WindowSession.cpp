// SPDX-License-Identifier: Apache-2.0
#include "WindowSession.h"

#include "AppContext.h"
#include "QmlSaveDialog.h"

#include "browser/ContentView.h"
#include "service/APIService.h"
#include "transfers/DownloadManager.h"

#include <QQmlEngine>

namespace quorvel::app {

WindowSession::WindowSession(QObject *parent)
    : QObject(parent) {}

WindowSession::~WindowSession() = default;

void WindowSession::setApp(AppContext *app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
    build();
}

void WindowSession::componentComplete() {
    m_complete = true;
    build();
}

void WindowSession::build() {
    // Built once, from the context the window was given; a session never changes owner.
    if (!m_complete || !m_app || m_controller)
        return;
    APIService *service = m_app->service() ? m_app->service() : APIService::shared();
    m_saveDialog = std::make_unique<QmlSaveDialog>();
    // The controller takes the download manager as its child.
    m_downloads = new DownloadManager(service, m_saveDialog.get());
    m_app->addDownloadManager(m_downloads);
    m_controller = std::make_unique<ContentView>(service, m_app->authManager(),
                                                 m_app->uploadManager(), m_downloads);
    connect(m_controller.get(), &ContentView::signingInAgain, m_app.data(),
            &AppContext::keepUsernameForNextLogin);
    // Handed to QML through properties and never to be collected by it.
    for (QObject *object :
         {static_cast<QObject *>(m_saveDialog.get()), static_cast<QObject *>(m_downloads),
          static_cast<QObject *>(m_controller.get())})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    emit readyChanged();
}

void WindowSession::shown() {
    if (!m_controller)
        return;
    m_controller->windowShown();
    if (m_app)
        m_app->mainWindowShown();
}

} // namespace quorvel::app
