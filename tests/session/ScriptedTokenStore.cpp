// SPDX-License-Identifier: Apache-2.0
#include "ScriptedTokenStore.h"

using namespace Qt::StringLiterals;

namespace quorvel::testing {

namespace {
TokenStoreError scriptedFailure() {
    return {TokenStoreError::Kind::Unavailable, u"scripted keychain failure"_s};
}
} // namespace

// Runs the step inside the caller, or queues it while holdAnswers is set. A step looks at failing
// and value when it runs, not when the operation was asked for, so changing either before
// release() changes the held answers.
void ScriptedTokenStore::answer(std::function<void()> step) {
    if (holdAnswers)
        m_held.append(std::move(step));
    else
        step();
}

void ScriptedTokenStore::release() {
    // Emptying m_held before the loop keeps the iterated list fixed: an operation issued from
    // within a step while holdAnswers is still set joins the new list and waits for the next
    // release().
    const auto held = std::exchange(m_held, {});
    for (const auto &step : held)
        step();
}

void ScriptedTokenStore::read(QObject *context, ReadHandler done) {
    calls.append(u"read"_s);
    answer([this, guard = guardFor(context), done = std::move(done)]() {
        deliver(guard, done, failing ? TokenRead(scriptedFailure()) : TokenRead(value));
    });
}

void ScriptedTokenStore::write(const QString &token, QObject *context, WriteHandler done) {
    calls.append(u"write:"_s + token);
    answer([this, token, guard = guardFor(context), done = std::move(done)]() {
        // A failed write leaves the earlier value in place, as a failed remove does.
        if (!failing)
            value = token;
        deliver(guard, done,
                failing ? TokenWrite(scriptedFailure()) : TokenWrite(std::monostate()));
    });
}

void ScriptedTokenStore::remove(QObject *context, WriteHandler done) {
    calls.append(u"remove"_s);
    answer([this, guard = guardFor(context), done = std::move(done)]() {
        if (!failing)
            value.reset();
        deliver(guard, done,
                failing ? TokenWrite(scriptedFailure()) : TokenWrite(std::monostate()));
    });
}

} // namespace quorvel::testing
