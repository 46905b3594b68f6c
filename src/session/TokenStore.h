// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/Expected.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

// Why a token store could not do what was asked. The description is for the log: it never
// holds the token.
struct TokenStoreError {
    enum class Kind {
        Unavailable, // the backend cannot be reached or refused the operation
        TimedOut,    // the backend did not answer in time
        Io,          // a local file could not be read or written
    };

    Kind kind = Kind::Unavailable;
    QString description;
};

// A read gives the stored text, std::nullopt when nothing is stored (an empty text is a value).
using TokenRead = Expected<std::optional<QString>, TokenStoreError>;
using TokenWrite = Expected<std::monostate, TokenStoreError>;

// Where the session token lives between runs.
//
// Every completion arrives later from the event loop, never inside the call that started it,
// on the thread of `context` and never after `context` has been destroyed (a null context means
// the store itself). Operations complete in the order they were issued. A handler may be empty
// when the caller does not care about the outcome.
class TokenStore : public QObject {
    Q_OBJECT

public:
    using ReadHandler = std::function<void(TokenRead)>;
    using WriteHandler = std::function<void(TokenWrite)>;

    using QObject::QObject;

    virtual void read(QObject *context, ReadHandler done) = 0;
    virtual void write(const QString &token, QObject *context, WriteHandler done) = 0;
    virtual void remove(QObject *context, WriteHandler done) = 0;

protected:
    // What a completion for `context` is tied to; taken when the operation starts, so that a
    // context destroyed meanwhile is told apart from one that was never given.
    QPointer<QObject> guardFor(QObject *context) { return context ? context : this; }

    // Hands `result` to `done` from the event loop, unless `guard` is gone.
    template <typename Handler, typename Result>
    void deliver(const QPointer<QObject> &guard, Handler done, Result result) {
        if (!done || !guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(), [done = std::move(done), result = std::move(result)]() { done(result); },
            Qt::QueuedConnection);
    }
};

} // namespace quorvel
