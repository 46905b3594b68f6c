// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/AuthManager.h"
#include "transfers/UploadManager.h"
#include "transfers/UploadPlanner.h"

#include <QList>
#include <QObject>

#include <QPointer>
#include <QUrl>
#include <QtQml/qqml.h>
#include <functional>

namespace quorvel::tray {

// What the tray panel shows and does: the session's storage figures as text, ratio and tint,
// the drop that uploads into the drive's root, and bringing the application's windows forward.
class MenuBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by StatusBarManager")
    Q_PROPERTY(quorvel::AuthManager *authManager READ authManager CONSTANT)
    Q_PROPERTY(quorvel::UploadManager *uploadManager READ uploadManager CONSTANT)
    // Asks before a drop would replace an entry of the drive's root.
    Q_PROPERTY(quorvel::UploadPlanner *uploadPlanner READ uploadPlanner CONSTANT)
    // The application's optional "logobar" image; empty without one.
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
    Q_PROPERTY(bool hasLogo READ hasLogo CONSTANT)
    Q_PROPERTY(bool showsOffline READ showsOffline NOTIFY sessionChanged)
    Q_PROPERTY(bool hasStorage READ hasStorage NOTIFY storageChanged)
    // "Quit" was chosen while transfers run: the panel asks whether to stop them.
    Q_PROPERTY(bool confirmingQuit READ confirmingQuit NOTIFY confirmingQuitChanged)
    // "<used> / <used + remaining>" in byte-count text.
    Q_PROPERTY(QString usageText READ usageText NOTIFY storageChanged)
    // used / max(used + remaining, 1), the sum formed in 64 bits.
    Q_PROPERTY(double usageRatio READ usageRatio NOTIFY storageChanged)
    Q_PROPERTY(Tint usageTint READ usageTint NOTIFY storageChanged)
    // The storage entry of the tray item's menu: "Storage: <usage>", or "Not logged in".
    Q_PROPERTY(QString storageLine READ storageLine NOTIFY storageChanged)

public:
    enum class Tint { Accent, Orange, Red };
    Q_ENUM(Tint)

    MenuBarState(AuthManager *auth, UploadManager *uploads, QObject *parent = nullptr);

    AuthManager *authManager() const { return m_auth; }
    UploadManager *uploadManager() const { return m_uploads; }
    UploadPlanner *uploadPlanner() { return &m_planner; }
    static QUrl logo();
    static bool hasLogo() { return !logo().isEmpty(); }
    bool showsOffline() const;
    bool hasStorage() const;
    QString usageText() const;
    double usageRatio() const;
    Tint usageTint() const;
    QString storageLine() const;

    static Tint tintFor(double ratio);

    // Each URL, in order, goes up into the drive's root while a token is held (a folder with
    // everything below it), after a fresh listing of the root has shown which names are taken;
    // without a token the drop does nothing. The drop counts as accepted either way.
    Q_INVOKABLE bool drop(const QList<QUrl> &urls);
    // Raises, restores and activates the application's open windows; opens none when none is open.
    Q_INVOKABLE void openApplication();

    // How many transfers run or wait, and how to stop them all, for "Quit".
    void setTransferGuard(std::function<int()> activeTransfers, std::function<void()> stopAll);
    bool confirmingQuit() const { return m_confirmingQuit; }
    // "Quit": true when the application may end now; with transfers moving it asks first and
    // answers false.
    Q_INVOKABLE bool quit();
    // "Stop and Quit": every transfer stops; the application may end.
    Q_INVOKABLE void stopTransfers();
    Q_INVOKABLE void keepRunning();

signals:
    // "Open Quorvel" was chosen; the application opens a window when none is open.
    void openRequested();
    void sessionChanged();
    void storageChanged();
    void confirmingQuitChanged();

private:
    void setConfirmingQuit(bool confirming);

    std::function<int()> m_activeTransfers;
    std::function<void()> m_stopAll;
    bool m_confirmingQuit = false;
    QPointer<AuthManager> m_auth;
    QPointer<UploadManager> m_uploads;
    UploadPlanner m_planner;
};

} // namespace quorvel::tray
