// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AppContext.h"
#include "StatusBarSetup.h"

#include "service/APIService.h"
#include "service/ServiceConfig.h"
#include "session/AuthManager.h"
#include "transfers/UploadManager.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quorvel::testing {

// One run of the application: what main() builds, with the session token kept in a file in
// the test's folder instead of the keychain.
struct AppRun {
    AppRun(const ServiceConfig &config, const QString &tokenFile);
    ~AppRun();

    APIService service;
    AuthManager auth;
    UploadManager uploads;
    QQmlEngine engine;
    app::AppContext context;
    tray::StatusBarSetup statusBar;
    // What the run asked to end with (Quit), in place of leaving the test's event loop.
    std::optional<int> exitCode;
};

// What main() reads for a run against a loopback service: its API root and certificate, any
// further options, and a settings file that does not exist, so no user's settings count.
Expected<ServiceConfig, QString> configAgainst(const QUrl &apiRoot, const QString &certificate,
                                               const QString &missingSettingsFile,
                                               const QStringList &options = {});

// A new window of the run, exposed and active, or null.
QQuickWindow *openActiveWindow(AppRun &run);

QByteArray readAll(const QString &path);
// Writes the file, making its folders first.
bool write(const QString &path, const QByteArray &bytes);

// Signs in through the login screen's fields and button, as a user does, and waits for the
// main window.
void signInThroughTheLoginScreen(QQuickWindow *window, const QString &user,
                                 const QString &password);

} // namespace quorvel::testing
