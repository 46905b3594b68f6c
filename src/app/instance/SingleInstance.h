// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace quorvel::app {

// Makes one process per user the running Quorvel. The first launch listens on a local socket
// that only its user can open; a later launch finds it there, hands over its arguments, waits
// for the receipt and exits. A socket left behind by a run that crashed answers nobody and is
// taken over by the next launch. Launches racing each other are ordered by a lock file beside
// the socket, so that one never removes the socket another has just made.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running one and listens for later launches.
        Primary,
        // Another process runs; it has taken this launch's arguments.
        Secondary,
        // Neither: see errorString().
        Failed,
    };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The user's socket: QUORVEL_INSTANCE_SOCKET when set, else "quorvel-instance" in the
    // user's runtime folder (XDG_RUNTIME_DIR, which only the user may enter).
    static QString defaultSocketPath();

    QString socketPath() const { return m_socketPath; }
    QString errorString() const { return m_error; }

    // Waits at most `timeoutMs` for a running instance to take the arguments.
    Role claim(const QStringList &arguments, int timeoutMs = 5000);

signals:
    // A later launch handed over its arguments (its argv, program name first).
    void anotherLaunch(const QStringList &arguments);

private:
    enum class Handover { Delivered, NobodyListens, Failed };
    Handover handOver(const QStringList &arguments, int timeoutMs);
    bool listen();
    void accept();

    QString m_socketPath;
    QString m_error;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvel::app
