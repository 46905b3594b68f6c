// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/TokenStore.h"

#include <QStringList>

namespace quorvel::testing {

// A stand-in for the keychain whose health the test decides: it holds one value in memory and
// either answers from it or fails every operation. With `holdAnswers` the answers wait until
// release() so a test can issue several operations while the first is outstanding.
class ScriptedTokenStore : public TokenStore {
    Q_OBJECT

public:
    using TokenStore::TokenStore;

    std::optional<QString> value;
    bool failing = false;
    bool holdAnswers = false;
    // "read", "write:<token>", "remove", in the order they were asked for.
    QStringList calls;

    void read(QObject *context, ReadHandler done) override;
    void write(const QString &token, QObject *context, WriteHandler done) override;
    void remove(QObject *context, WriteHandler done) override;

    int heldCount() const { return int(m_held.size()); }
    // Answers the held operations in the order they were asked for.
    void release();

private:
    void answer(std::function<void()> step);

    QList<std::function<void()>> m_held;
};

} // namespace quorvel::testing
