// SPDX-License-Identifier: Apache-2.0
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "quorvel.instance")

namespace quorvel::app {

namespace {

constexpr int kProtocol = 1;
// Arguments of a launch are a few hundred bytes; anything near this is not a launch.
constexpr qint64 kMaxMessageBytes = 1 << 20;
// How long the running instance gives a connection to say what it wants.
constexpr int kConnectionTimeoutMs = 5000;
constexpr char kReceipt = 'k';

// The arguments of a launch message, or nothing when `line` is not one.
std::optional<QStringList> readLaunch(const QByteArray &line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject launch = document.object();
    if (launch.value(u"launch"_s).toInt() != kProtocol)
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : launch.value(u"arguments"_s).toArray()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

int remaining(const QDeadlineTimer &deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString overridden = qEnvironmentVariable("QUORVEL_INSTANCE_SOCKET");
    if (!overridden.isEmpty())
        return overridden;
    // Qt makes this folder owner-only when it has to create it, and refuses one that is not.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + u"/quorvel-"_s + QString::number(::getuid());
    return folder + u"/quorvel-instance"_s;
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // The lock outlives no process: one held by a launch that died is taken over at once.
    QLockFile lock(m_socketPath + u".lock"_s);
    if (!lock.tryLock(remaining(deadline))) {
        m_error = u"Another Quorvel is starting and holds %1."_s.arg(lock.fileName());
        return Role::Failed;
    }
    switch (handOver(arguments, remaining(deadline))) {
    case Handover::Delivered:
        return Role::Secondary;
    case Handover::Failed:
        return Role::Failed;
    case Handover::NobodyListens:
        break;
    }
    return listen() ? Role::Primary : Role::Failed;
}

SingleInstance::Handover SingleInstance::handOver(const QStringList &arguments, int timeoutMs) {
    const QFileInfo socketFile(m_socketPath);
    if (!socketFile.exists())
        return Handover::NobodyListens;
    // Only a socket of this user may receive this user's arguments.
    if (socketFile.ownerId() != ::getuid()) {
        m_error = u"%1 belongs to another user."_s.arg(m_socketPath);
        return Handover::Failed;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(remaining(deadline))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
        case QLocalSocket::ConnectionRefusedError:
            // What a crashed run leaves: the file, with nobody behind it.
            qCInfo(lcInstance).noquote() << "Taking over the stale socket" << m_socketPath;
            return Handover::NobodyListens;
        default:
            m_error = u"Cannot reach the running Quorvel at %1: %2"_s.arg(m_socketPath,
                                                                          socket.errorString());
            return Handover::Failed;
        }
    }
    // One line of compact JSON: its strings escape every line break they hold.
    const QJsonObject launch{{u"launch"_s, kProtocol},
                             {u"arguments"_s, QJsonArray::fromStringList(arguments)}};
    socket.write(QJsonDocument(launch).toJson(QJsonDocument::Compact) + '\n');
    bool answered = socket.waitForBytesWritten(remaining(deadline));
    while (answered && socket.bytesAvailable() < 1)
        answered = socket.waitForReadyRead(remaining(deadline));
    if (!answered || socket.read(1) != QByteArray(1, kReceipt)) {
        m_error = u"The running Quorvel at %1 did not answer."_s.arg(m_socketPath);
        return Handover::Failed;
    }
    return Handover::Delivered;
}

bool SingleInstance::listen() {
    m_server = std::make_unique<QLocalServer>();
    // Made under a private name with these rights and then moved into place: never, even for a
    // moment, a socket that other users may open.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only reached while holding the lock with nobody listening: whatever is there is stale.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        m_error = u"Cannot listen on %1: %2"_s.arg(m_socketPath, m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kConnectionTimeoutMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                qCWarning(lcInstance) << "A launch sent more than a launch says; dropped";
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return; // Not all there yet.
            const auto arguments = readLaunch(socket->readLine());
            if (!arguments) {
                qCWarning(lcInstance) << "A connection that is no Quorvel launch; dropped";
                socket->abort();
                return;
            }
            socket->write(QByteArray(1, kReceipt));
            socket->disconnectFromServer();
            qCInfo(lcInstance) << "Another launch handed over" << arguments->size() << "arguments";
            emit anotherLaunch(*arguments);
        });
    }
}

} // namespace quorvel::app
