// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/APIService.h"
#include "session/AuthManager.h"
#include "transfers/DownloadManager.h"
#include "transfers/UploadManager.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqml.h>

#include <functional>

class QQmlEngine;

namespace quorvel::app {

// What every window of the run shares: the one session store, the service client, the one
// upload list and the share-link root. Handed to each window as its `app` property, so a test
// builds its own with its own store and service.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application entry")
    Q_PROPERTY(quorvel::AuthManager *authManager READ authManager CONSTANT)
    Q_PROPERTY(quorvel::UploadManager *uploadManager READ uploadManager CONSTANT)
    Q_PROPERTY(QString shareLinkRoot READ shareLinkRoot CONSTANT)
    // The optional "logobar" image of the application's resources; empty without one.
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
    Q_PROPERTY(int windowCount READ windowCount NOTIFY windowCountChanged)
    // The host (and port, when not the default) that a sign-in sends the password to.
    Q_PROPERTY(QString serviceHost READ serviceHost CONSTANT)
    // Why the installation settings cannot be used, or empty; signing in is off while it is set.
    Q_PROPERTY(QString settingsProblem READ settingsProblem WRITE setSettingsProblem NOTIFY
                   settingsProblemChanged)

public:
    AppContext(APIService *service, AuthManager *auth, UploadManager *uploads,
               QString shareLinkRoot, QObject *parent = nullptr);
    ~AppContext() override;

    APIService *service() const { return m_service; }
    AuthManager *authManager() const { return m_auth; }
    UploadManager *uploadManager() const { return m_uploads; }
    QString shareLinkRoot() const { return m_shareLinkRoot; }
    static QUrl logo();
    QString serviceHost() const;
    QString settingsProblem() const { return m_settingsProblem; }
    void setSettingsProblem(const QString &problem);

    // Where new windows come from: Main.qml of the application module in `engine`.
    void setWindowSource(QQmlEngine *engine, const QUrl &url);
    // A new window of the one kind the application has; null when it could not be made.
    Q_INVOKABLE QQuickWindow *newWindow();
    int windowCount() const { return int(m_windows.size()); }
    QList<QQuickWindow *> windows() const;

    // Each window's download list, so that quitting knows what still moves.
    void addDownloadManager(DownloadManager *downloads);
    // Uploads and downloads queued or running, in every window.
    Q_INVOKABLE int activeTransfers() const;
    Q_INVOKABLE void stopTransfers();

    // The user name last typed on a login screen of the run, and whether the next login screen
    // starts from it (after "Sign In Again", not after a plain logout).
    void setLastUsername(const QString &name) { m_lastUsername = name; }
    void keepUsernameForNextLogin() { m_keepUsername = true; }
    QString takeKeptUsername() {
        return std::exchange(m_keepUsername, false) ? m_lastUsername : QString();
    }
    // Another launch of the application handed over to this run: a new window, or the one
    // window forward when it is minimised.
    Q_INVOKABLE void openForAnotherLaunch();

    // The main window's appearance hook: a signed-in main window came on screen.
    Q_INVOKABLE void mainWindowShown();

    // How the run ends: the application entry hands in QCoreApplication::exit. Without one,
    // quit() closes the windows and ends nothing else (a test's own process goes on).
    void setExitHandler(std::function<void(int)> exit) { m_exit = std::move(exit); }
    // With a tray item the run goes on when the last window closes; without one it ends.
    void setTrayPresent(bool present) { m_trayPresent = present; }
    bool trayPresent() const { return m_trayPresent; }
    // "Quit" (the engine's Qt.quit() lands here too): every window closes, then the run ends
    // with status 0.
    Q_INVOKABLE void quit();
    // "Open Quorvel" when no window is open: a new one.
    Q_INVOKABLE void openWindowIfNone();

signals:
    // Where the menu-bar item will be created once, at the first of these.
    void mainWindowAppeared();
    void windowCountChanged();
    void settingsProblemChanged();

private:
    QPointer<APIService> m_service;
    QPointer<AuthManager> m_auth;
    QPointer<UploadManager> m_uploads;
    QString m_shareLinkRoot;
    QString m_settingsProblem;
    QString m_lastUsername;
    bool m_keepUsername = false;
    QPointer<QQmlEngine> m_engine;
    QUrl m_windowUrl;
    QList<QPointer<QQuickWindow>> m_windows;
    QList<QPointer<DownloadManager>> m_downloads;
    std::function<void(int)> m_exit;
    bool m_trayPresent = false;
    bool m_quitting = false;
};

} // namespace quorvel::app
