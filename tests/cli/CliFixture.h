// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "DevServer.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

// What one run of quorvel-cli left behind.
struct CliRun {
    int exitCode = -1; // -1 when it crashed or hung
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// A running quorvel-devserver with the user alice, and a home of its own for quorvel-cli: the
// session goes to a file under it, never to the developer's keychain or config.
class CliFixture {
public:
    static const QString user;
    static const QString password;

    CliFixture();

    static QString binary();

    // Adds alice and starts the service; false with the reason in lastError().
    bool start();
    QString lastError() const { return m_error; }

    DevServer &server() { return m_server; }
    QString homePath() const { return m_home.path(); }
    // Where the working folder of every run is, and where downloads land.
    QString workPath() const { return m_home.path() + QStringLiteral("/work"); }
    // The session file the CLI keeps under its home.
    QString tokenFile() const;
    // alice's drive folder on the service's disk.
    QString drivePath(const QString &path = {}) const;
    QString shareLinkRoot() const;

    // The settings for the service, only loopback, with the service's certificate trusted.
    QProcessEnvironment environment() const;
    CliRun run(const QStringList &arguments, const QByteArray &input = {}) const;
    CliRun runWith(const QProcessEnvironment &environment, const QStringList &arguments,
                   const QByteArray &input = {},
                   const std::function<void()> &childSetUp = {}) const;

    // Starts a run without waiting for it, for a test that acts while it is under way.
    std::unique_ptr<QProcess> launch(const QProcessEnvironment &environment,
                                     const QStringList &arguments,
                                     const std::function<void()> &childSetUp = {}) const;

    bool signIn() const;

private:
    DevServer m_server;
    QTemporaryDir m_home;
    QString m_error;
};
