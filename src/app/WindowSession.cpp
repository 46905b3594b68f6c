// SPDX-License-Identifier: Apache-2.0
#include "WindowSession.h"

#include "AppContext.h"
#include "QmlSaveDialog.h"

#include "browser/ContentView.h"
#include "service/APIService.h"
#include "transfers/DownloadManager.h"

#include <QQmlEngine>

namespace quorvel::app {

// Assembles the objects behind one main window and passes on the news that it is on screen.
// ViewSession calls build() once; the view reads the results after readyChanged, and shown() does
// nothing before that.
WindowSession::WindowSession(QObject *parent)
    : ViewSession(parent) {}

WindowSession::~WindowSession() = default;

void WindowSession::build(AppContext *app) {
    APIService *service = app->service() ? app->service() : APIService::shared();
    // Made first, as the download manager keeps asking it, and the controller in turn takes that
    // manager.
    m_saveDialog = std::make_unique<QmlSaveDialog>();
    // The controller takes the download manager as its child.
    m_downloads = new DownloadManager(service, m_saveDialog.get());
    app->addDownloadManager(m_downloads);
    m_controller = std::make_unique<ContentView>(service, app->authManager(), app->uploadManager(),
                                                 m_downloads);
    // With the context as receiver, the connection ends when either side is destroyed.
    connect(m_controller.get(), &ContentView::signingInAgain, app,
            &AppContext::keepUsernameForNextLogin);
    // Handed to QML through properties and never to be collected by it.
    for (QObject *object :
         {static_cast<QObject *>(m_saveDialog.get()), static_cast<QObject *>(m_downloads),
          static_cast<QObject *>(m_controller.get())})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

void WindowSession::shown() {
    if (!m_controller)
        return;
    m_controller->windowShown();
    // The base class holds the context weakly, so it may already be gone.
    if (app())
        app()->mainWindowShown();
}

} // namespace quorvel::app
