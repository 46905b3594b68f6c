// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "session/TokenStore.h"

namespace quorvel {

// Keeps the token in a file of its own that only the user can read: the file is 0600 from
// before its first byte is written, and a folder the store creates for it is 0700. The file holds
// the token's UTF-8 bytes and nothing else, so an empty file is an empty token.
class FileTokenStore : public TokenStore {
    Q_OBJECT

public:
    explicit FileTokenStore(QString filePath, QObject *parent = nullptr);

    // <generic config location>/quorvel/session-token, e.g. ~/.config/quorvel/session-token.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    // The same operations, done at once; the fallback store builds on these.
    TokenRead readNow() const;
    TokenWrite writeNow(const QString &token);
    TokenWrite removeNow();

    void read(QObject *context, ReadHandler done) override;
    void write(const QString &token, QObject *context, WriteHandler done) override;
    void remove(QObject *context, WriteHandler done) override;

private:
    TokenWrite ensureFolder() const;

    QString m_filePath;
};

} // namespace quorvel
