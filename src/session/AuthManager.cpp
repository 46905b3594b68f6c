// SPDX-License-Identifier: Apache-2.0
#include "session/AuthManager.h"

#include "session/SessionLog.h"

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace quorvel {

// Holds the session token in memory, mirrors changes to a token store and signals them.
// Construction asks the store for a saved token, and readiness follows once the answer arrives. A
// login or logout made before then wins over the stored token.
AuthManager::AuthManager(std::unique_ptr<TokenStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store)) {
    Q_ASSERT(m_store);
    m_store->read(this, [this](TokenRead stored) { adoptStoredToken(stored); });
}

AuthManager::~AuthManager() = default;

void AuthManager::adoptStoredToken(const TokenRead &stored) {
    if (!stored)
        qCWarning(lcSession).noquote()
            << u"The stored session could not be read:"_s << stored.error().description;
    // Any stored text counts as signed in, the empty text included; the service is not asked.
    if (!m_sessionChanged && stored && stored->has_value())
        setSession(**stored);
    // Set after a failed read too, so waiters are released.
    m_ready = true;
    emit readyChanged();
}

bool AuthManager::waitForReady(std::chrono::milliseconds timeout) {
    if (m_ready)
        return true;
    // Other events keep running in this nested loop, so state may change meanwhile. The result is
    // false if the timeout came first.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &AuthManager::readyChanged, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
    return m_ready;
}

// Both members are updated before either signal, so slots see them agree. A null string still
// means signed in; only nullopt means signed out.
void AuthManager::setSession(std::optional<QString> token) {
    if (token && token->isNull())
        token = u""_s;
    const bool tokenChanged = m_token != token;
    const bool authenticationChanged = m_isAuthenticated != token.has_value();
    m_token = std::move(token);
    m_isAuthenticated = m_token.has_value();
    if (tokenChanged)
        emit this->tokenChanged();
    if (authenticationChanged)
        emit isAuthenticatedChanged();
}

namespace {

void logFailure(const TokenWrite &outcome) {
    if (!outcome)
        qCWarning(lcSession).noquote()
            << u"The stored session token could not be updated:"_s << outcome.error().description;
}

} // namespace

void AuthManager::login(const QString &token) {
    // Set first, so a stored token that arrives late cannot replace this one.
    m_sessionChanged = true;
    m_store->write(token, this, logFailure);
    setSession(token);
}

void AuthManager::logout() {
    m_sessionChanged = true;
    m_store->remove(this, logFailure);
    setSession(std::nullopt);
}

void AuthManager::setStorage(const StorageInfo &storage) {
    if (m_storage == storage)
        return;
    m_storage = storage;
    emit storageChanged();
}

} // namespace quorvel
