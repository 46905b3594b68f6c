// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// One quorvel-devserver process on a free loopback port, with its own temporary folders:
//   <base>/drives   the --root (one drive folder per user)
//   <base>/state    the --state (users, sessions, shares, quota, tls, incoming)
//   <base>/outside  a folder outside the root, for checks that nothing escapes
class DevServer {
public:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    DevServer();
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    static QString binary();
    // Runs the binary to completion (subcommands, refused start-ups).
    static Run run(const QStringList &arguments, const QByteArray &input = {},
                   int timeoutMs = 20000);

    bool addUser(const QString &name, const QString &password);
    // Starts the service with --root, --state, --port 0 and --fast-hash plus `extra`, and waits
    // for its "listening on" line. False (with the reason in lastError()) when it does not come.
    bool start(const QStringList &extra = {});
    void stop();
    bool isRunning() const;

    QString basePath() const { return m_base.path(); }
    QString rootPath() const { return m_base.path() + QStringLiteral("/drives"); }
    QString statePath() const { return m_base.path() + QStringLiteral("/state"); }
    QString outsidePath() const { return m_base.path() + QStringLiteral("/outside"); }
    QString usersFile() const { return statePath() + QStringLiteral("/users"); }
    QString certificatePath() const { return statePath() + QStringLiteral("/tls/cert.pem"); }

    QUrl apiRoot() const { return m_apiRoot; }
    QByteArray listeningLine() const { return m_listeningLine; }
    // Everything the service wrote to stderr so far (the request log and notices).
    QByteArray log();
    // Everything on stdout so far, the "listening on" line included.
    QByteArray output();
    QString lastError() const { return m_error; }

private:
    QTemporaryDir m_base;
    std::unique_ptr<QProcess> m_process;
    QUrl m_apiRoot;
    QByteArray m_listeningLine;
    QByteArray m_log;
    QByteArray m_output;
    QString m_error;
};
