// SPDX-License-Identifier: Apache-2.0
#include "session/KeychainTokenStore.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace quorvel {

namespace {

// A finished write or removal. g++ 12 wrongly warns that the error alternative may be used
// uninitialised when a result made in place at the call is moved into the queued call; one
// returned from here is not taken for that.
TokenWrite writeDone() {
    return TokenWrite(std::monostate());
}

// Falls back to the numeric code when the job has no text: code 7 without a message becomes
// "keychain: error 7".
TokenStoreError jobError(const QKeychain::Job *job) {
    const QString why =
        job->errorString().isEmpty() ? u"error %1"_s.arg(int(job->error())) : job->errorString();
    return {TokenStoreError::Kind::Unavailable, u"keychain: %1"_s.arg(why)};
}

template <typename JobType> JobType *makeJob(const QString &service, const QString &key) {
    auto *job = new JobType(service);
    // The job deletes itself after it has finished, so nothing here owns it and its pointer must
    // not be kept beyond the finished handler.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

KeychainTokenStore::KeychainTokenStore(QObject *parent)
    : KeychainTokenStore(defaultService(), defaultKey(), kDefaultTimeout, parent) {}

KeychainTokenStore::KeychainTokenStore(QString service, QString key,
                                       std::chrono::milliseconds timeout, QObject *parent)
    : TokenStore(parent)
    , m_service(std::move(service))
    , m_key(std::move(key))
    , m_timeout(timeout) {}

// Service and key together name the entry. With either changed, a token saved under the former
// pair is no longer found and reads as nothing stored.
QString KeychainTokenStore::defaultService() {
    return u"Quorvel"_s;
}

QString KeychainTokenStore::defaultKey() {
    return u"userToken"_s;
}

void KeychainTokenStore::run(QKeychain::Job *job, std::function<void(QKeychain::Job *)> finished,
                             std::function<void(TokenStoreError)> timedOut) {
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Shared by both lambdas below, so that whichever runs first claims the outcome and the other
    // returns without calling anything. A job that finishes after the time-out ends up here with
    // no effect on the caller.
    auto settled = std::make_shared<bool>(false);
    // Tied to this store: once it is destroyed, neither lambda runs, and the timer goes with it as
    // its child.
    connect(job, &QKeychain::Job::finished, this,
            [timer, settled, finished = std::move(finished)](QKeychain::Job *done) {
                if (*settled)
                    return;
                *settled = true;
                timer->deleteLater();
                finished(done);
            });
    connect(timer, &QTimer::timeout, this,
            [this, timer, settled, timedOut = std::move(timedOut)]() {
                if (*settled)
                    return;
                *settled = true;
                timer->deleteLater();
                // With the default of 3000 ms the text reads "keychain: no answer within 3000 ms".
                timedOut({TokenStoreError::Kind::TimedOut,
                          u"keychain: no answer within %1 ms"_s.arg(m_timeout.count())});
            });
    // Both connections are in place before anything starts, so an outcome reported from within
    // start() is not missed, and the time limit covers the whole job.
    timer->start(m_timeout);
    job->start();
}

// Gives exactly one result per call, from the job or from the time-out. Both lambdas hold a copy
// of the handler and a guard taken now, so a context destroyed during the wait leaves the guard
// null and deliver drops the result.
void KeychainTokenStore::read(QObject *context, ReadHandler done) {
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, m_key);
    run(
        job,
        [this, guard = guardFor(context), done](QKeychain::Job *finished) {
            const auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(finished);
            if (readJob->error() == QKeychain::NoError) {
                const QString text = readJob->textData();
                // The entry exists, so a null text is turned into an empty, non-null one;
                // AuthManager::token relies on that difference to tell an empty token from none.
                deliver(guard, done,
                        TokenRead(std::optional<QString>(text.isNull() ? u""_s : text)));
            } else if (readJob->error() == QKeychain::EntryNotFound) {
                // A missing entry is a successful read with no value. Reported as an error, it
                // would make FallbackTokenStore switch to the file on a first start.
                deliver(guard, done, TokenRead(std::optional<QString>()));
            } else {
                deliver(guard, done, TokenRead(jobError(readJob)));
            }
        },
        [this, guard = guardFor(context), done](TokenStoreError error) {
            deliver(guard, done, TokenRead(std::move(error)));
        });
}

// A time-out here means only that no answer came in time: the job is not cancelled and may still
// store the token afterwards.
void KeychainTokenStore::write(const QString &token, QObject *context, WriteHandler done) {
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, m_key);
    job->setTextData(token);
    run(
        job,
        [this, guard = guardFor(context), done](QKeychain::Job *finished) {
            // Unlike in remove, EntryNotFound gets no special treatment and is an error like the
            // others.
            if (finished->error() == QKeychain::NoError)
                deliver(guard, done, writeDone());
            else
                deliver(guard, done, TokenWrite(jobError(finished)));
        },
        [this, guard = guardFor(context), done](TokenStoreError error) {
            deliver(guard, done, TokenWrite(std::move(error)));
        });
}

// Removing twice succeeds both times, since the second finds no entry and that counts as done.
void KeychainTokenStore::remove(QObject *context, WriteHandler done) {
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, m_key);
    run(
        job,
        [this, guard = guardFor(context), done](QKeychain::Job *finished) {
            // Nothing stored is what a removal wants.
            if (finished->error() == QKeychain::NoError ||
                finished->error() == QKeychain::EntryNotFound)
                deliver(guard, done, writeDone());
            else
                deliver(guard, done, TokenWrite(jobError(finished)));
        },
        [this, guard = guardFor(context), done](TokenStoreError error) {
            deliver(guard, done, TokenWrite(std::move(error)));
        });
}

} // namespace quorvel
