// SPDX-License-Identifier: Apache-2.0
#include "session/FallbackTokenStore.h"

#include "session/KeychainTokenStore.h"
#include "session/SessionLog.h"

using namespace Qt::StringLiterals;

namespace quorvel {

// Runs token reads, writes and removals against two stores, the first one until it fails and the
// file from then on. The public calls wrap their work in closures that go into one queue.
// startNext runs the front closure, and a closure must call startNext again on each of its paths,
// or everything behind it stalls. m_usingFile is set by the first failure and tested when a
// closure runs. Results leave through deliver, so a handler runs later from the event loop.
FallbackTokenStore::FallbackTokenStore(std::unique_ptr<TokenStore> primary,
                                       std::unique_ptr<FileTokenStore> file, QObject *parent)
    : TokenStore(parent)
    , m_primary(std::move(primary))
    , m_file(std::move(file)) {}

FallbackTokenStore::~FallbackTokenStore() = default;

// An idle queue starts the operation inside this call; otherwise it waits for the startNext of the
// one in progress.
void FallbackTokenStore::enqueue(Operation operation) {
    m_queue.push_back(std::move(operation));
    if (!m_running)
        startNext();
}

// Runs the next queued operation; each operation calls this exactly once when it is done.
void FallbackTokenStore::startNext() {
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    // Taken out of the queue before it runs, because a file-only operation calls startNext again
    // from inside next(), and that nested call must find the following operation at the front.
    Operation next = std::move(m_queue.front());
    m_queue.pop_front();
    next();
}

void FallbackTokenStore::fallBack(const TokenStoreError &why) {
    if (m_usingFile)
        return;
    m_usingFile = true;
    // One arg call fills both markers, so a "%2" inside the backend's own description is not taken
    // for a marker.
    m_fallbackNotice =
        u"The system keychain is not available (%1); the session token is kept in "
        u"the owner-only file %2 instead."_s.arg(why.description, m_file->filePath());
    if (m_logsFallback)
        qCWarning(lcSession).noquote() << m_fallbackNotice;
}

void FallbackTokenStore::read(QObject *context, ReadHandler done) {
    enqueue([this, guard = guardFor(context), done = std::move(done)]() {
        // Tested here and not in the outer call: an operation queued behind one that fails goes
        // straight to the file and does not wait for another time-out.
        if (m_usingFile) {
            deliver(guard, done, m_file->readNow());
            startNext();
            return;
        }
        // The store itself is the context, not the caller's object. If the caller goes away, this
        // step still runs and the queue moves on; only the delivery is dropped, through guard.
        m_primary->read(this, [this, guard, done](TokenRead fromPrimary) {
            if (!fromPrimary) {
                fallBack(fromPrimary.error());
                deliver(guard, done, m_file->readNow());
                startNext();
                return;
            }
            const TokenRead fromFile = m_file->readNow();
            // A file that is absent or cannot be read leaves the keychain's answer standing.
            if (!fromFile || !fromFile->has_value()) {
                deliver(guard, done, std::move(fromPrimary));
                startNext();
                return;
            }
            // Left by a run whose keychain failed, so newer than the keychain's entry.
            const QString token = **fromFile;
            deliver(guard, done, fromFile);
            // The caller already has its token; the move holds the queue until it ends, so a
            // removal issued meanwhile runs after it. The file goes only once the keychain has the
            // token.
            m_primary->write(token, this, [this](TokenWrite moved) {
                if (moved)
                    m_file->removeNow();
                else
                    fallBack(moved.error());
                startNext();
            });
        });
    });
}

void FallbackTokenStore::write(const QString &token, QObject *context, WriteHandler done) {
    enqueue([this, token, guard = guardFor(context), done = std::move(done)]() {
        if (m_usingFile) {
            deliver(guard, done, m_file->writeNow(token));
            startNext();
            return;
        }
        m_primary->write(token, this, [this, token, guard, done](TokenWrite written) {
            if (written) {
                // A file left from a run without a keychain would otherwise win the next read.
                m_file->removeNow();
                deliver(guard, done, written);
            } else {
                // The caller sees an error only if the file write fails as well.
                fallBack(written.error());
                deliver(guard, done, m_file->writeNow(token));
            }
            startNext();
        });
    });
}

void FallbackTokenStore::remove(QObject *context, WriteHandler done) {
    enqueue([this, guard = guardFor(context), done = std::move(done)]() {
        TokenWrite fromFile = m_file->removeNow();
        if (m_usingFile) {
            // The keychain may still hold a token from an earlier run, which would sign the user
            // back in at the next start. Try once more, without waiting for it.
            m_primary->remove(this, {});
            deliver(guard, done, fromFile);
            startNext();
            return;
        }
        m_primary->remove(this, [this, guard, done, fromFile](TokenWrite removed) {
            if (!removed)
                fallBack(removed.error());
            deliver(guard, done, fromFile);
            startNext();
        });
    });
}

std::unique_ptr<TokenStore> makeDefaultTokenStore() {
    auto file = std::make_unique<FileTokenStore>(FileTokenStore::defaultFilePath());
    if (qEnvironmentVariable("QUORVEL_TOKEN_STORE") == u"file"_s)
        return file;
    return std::make_unique<FallbackTokenStore>(std::make_unique<KeychainTokenStore>(),
                                                std::move(file));
}

} // namespace quorvel
