// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Payloads.h"
#include "session/TokenStore.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

// The session of this run: whether a user is signed in, the token every service call carries and
// the drive's storage figures from the last listing. `isAuthenticated` is true exactly when a
// token is held, and the two change together: both are set before either is notified, and
// `tokenChanged` is always emitted before `isAuthenticatedChanged`.
//
// The stored token is read once, at construction; the store answers later, so the session starts
// signed out with `ready` false and turns to the stored state when `ready` becomes true. A
// sign-in or sign-out before that wins over the stored token. Writes to the store are
// fire-and-forget: the session changes at once whatever the store reports.
class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString token READ token NOTIFY tokenChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY tokenChanged)
    Q_PROPERTY(bool hasStorage READ hasStorage NOTIFY storageChanged)
    Q_PROPERTY(qint64 storageUsed READ storageUsed NOTIFY storageChanged)
    Q_PROPERTY(qint64 storageRemaining READ storageRemaining NOTIFY storageChanged)

public:
    explicit AuthManager(std::unique_ptr<TokenStore> store, QObject *parent = nullptr);
    ~AuthManager() override;

    bool isReady() const { return m_ready; }
    // Runs the event loop until the stored token has been read or `timeout` has passed; returns
    // isReady(). For the application's start, before it chooses its first screen.
    bool waitForReady(std::chrono::milliseconds timeout);

    bool isAuthenticated() const { return m_isAuthenticated; }
    // The null QString when no token is held; an empty stored token is an empty, non-null text.
    QString token() const { return m_token.value_or(QString()); }
    bool hasToken() const { return m_token.has_value(); }

    const std::optional<StorageInfo> &storage() const { return m_storage; }
    bool hasStorage() const { return m_storage.has_value(); }
    qint64 storageUsed() const { return m_storage ? m_storage->used : 0; }
    qint64 storageRemaining() const { return m_storage ? m_storage->remaining : 0; }

    // Adopts a token issued by the service and stores it.
    Q_INVOKABLE void login(const QString &token);
    // Forgets the session and removes the stored token; the storage figures stay.
    Q_INVOKABLE void logout();
    // The token renewal's write, which is exactly a sign-in with the renewed token.
    void renewToken(const QString &token) { login(token); }

    // Called by the browser controller after a successful listing that carried storage figures.
    void setStorage(const StorageInfo &storage);

signals:
    void readyChanged();
    void isAuthenticatedChanged();
    void tokenChanged();
    void storageChanged();

private:
    void adoptStoredToken(const TokenRead &stored);
    void setSession(std::optional<QString> token);

    std::unique_ptr<TokenStore> m_store;
    std::optional<QString> m_token;
    std::optional<StorageInfo> m_storage;
    bool m_isAuthenticated = false;
    bool m_ready = false;
    // Set by the first sign-in or sign-out, after which the stored token no longer counts.
    bool m_sessionChanged = false;
};

} // namespace quorvel
