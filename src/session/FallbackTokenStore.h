// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/FileTokenStore.h"
#include "session/TokenStore.h"

#include <deque>
#include <memory>

namespace quorvel {

// Keeps the token in `primary` (the keychain) and, once that fails or times out, in the owner-only
// file for the rest of the run, saying so once in the log.
//
// The file is written only while the keychain fails and is removed after every keychain write
// that succeeds, so a file that is present is newer than the keychain's entry: a read that finds
// both takes the file's token and moves it into the keychain.
//
// Operations run one at a time, in the order they were issued, so that a removal issued after a
// write cannot be overtaken by the write's second step.
class FallbackTokenStore : public TokenStore {
    Q_OBJECT

public:
    FallbackTokenStore(std::unique_ptr<TokenStore> primary, std::unique_ptr<FileTokenStore> file,
                       QObject *parent = nullptr);
    ~FallbackTokenStore() override;

    // True once the keychain has failed in this run.
    bool usingFile() const { return m_usingFile; }
    // The notice about the move to the file, once the keychain has failed; empty before.
    const QString &fallbackNotice() const { return m_fallbackNotice; }
    // Whether that notice goes to the log (the default). A front end that tells the user
    // itself, and only where it matters, turns this off.
    void setLogsFallback(bool logs) { m_logsFallback = logs; }

    void read(QObject *context, ReadHandler done) override;
    void write(const QString &token, QObject *context, WriteHandler done) override;
    void remove(QObject *context, WriteHandler done) override;

private:
    using Operation = std::function<void()>;

    void enqueue(Operation operation);
    void startNext();
    void fallBack(const TokenStoreError &why);

    std::unique_ptr<TokenStore> m_primary;
    std::unique_ptr<FileTokenStore> m_file;
    std::deque<Operation> m_queue;
    bool m_running = false;
    bool m_usingFile = false;
    bool m_logsFallback = true;
    QString m_fallbackNotice;
};

// The store the application uses: the keychain with the file beside it as the fallback. The
// environment variable QUORVEL_TOKEN_STORE=file picks the file alone, for machines where a
// keychain prompt would get in the way (test displays, headless sessions).
std::unique_ptr<TokenStore> makeDefaultTokenStore();

} // namespace quorvel
