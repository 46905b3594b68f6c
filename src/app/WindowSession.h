// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "QmlSaveDialog.h"
#include "ViewSession.h"

#include "browser/ContentView.h"
#include "transfers/DownloadManager.h"

#include <QtQml/qqml.h>

#include <memory>

namespace quorvel::app {

// The state of one main window: its browser controller, its own download manager and the save
// dialog that manager asks. Each main window creates one; it goes with the window's content.
class WindowSession : public quorvel::app::ViewSession {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ContentView *controller READ controller NOTIFY readyChanged)
    Q_PROPERTY(quorvel::DownloadManager *downloadManager READ downloadManager NOTIFY readyChanged)
    Q_PROPERTY(quorvel::app::QmlSaveDialog *saveDialog READ saveDialog NOTIFY readyChanged)

public:
    explicit WindowSession(QObject *parent = nullptr);
    ~WindowSession() override;

    ContentView *controller() const { return m_controller.get(); }
    DownloadManager *downloadManager() const { return m_downloads; }
    QmlSaveDialog *saveDialog() const { return m_saveDialog.get(); }

    // The window came on screen: the first listing starts, and the application hears of it.
    Q_INVOKABLE void shown();

private:
    void build(AppContext *app) override;

    // The dialog outlives the controller, which owns the download manager that asks it.
    std::unique_ptr<QmlSaveDialog> m_saveDialog;
    DownloadManager *m_downloads = nullptr;
    std::unique_ptr<ContentView> m_controller;
};

} // namespace quorvel::app
