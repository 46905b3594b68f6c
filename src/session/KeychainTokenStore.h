// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/TokenStore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace quorvel {

// Keeps the token in the platform's keychain through QtKeychain: the Secret Service on Linux,
// the Keychain on macOS, the Credential Manager on Windows. QtKeychain's own plain-text fallback
// is off; a backend that fails or stays silent longer than `timeout` gives an error instead.
class KeychainTokenStore : public TokenStore {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

    explicit KeychainTokenStore(QObject *parent = nullptr);
    KeychainTokenStore(QString service, QString key, std::chrono::milliseconds timeout,
                       QObject *parent = nullptr);

    static QString defaultService();
    static QString defaultKey();

    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    void read(QObject *context, ReadHandler done) override;
    void write(const QString &token, QObject *context, WriteHandler done) override;
    void remove(QObject *context, WriteHandler done) override;

private:
    // Starts `job` and hands its outcome to `finished`, or a time-out error to `timedOut`,
    // whichever comes first. The job is never destroyed early: QtKeychain's backends call back
    // into it, so a late job is left to finish and delete itself.
    void run(QKeychain::Job *job, std::function<void(QKeychain::Job *)> finished,
             std::function<void(TokenStoreError)> timedOut);

    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvel
