// SPDX-License-Identifier: Apache-2.0
#include "cli/CliContext.h"

#include "cli/Progress.h"
#include "cli/TerminalText.h"
#include "session/FallbackTokenStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// The keychain may ask its daemon to start; a file store answers at once.
constexpr std::chrono::milliseconds kStoreTimeout{10000};

} // namespace

// Carries one command run from its session to its exit status. loadSession() waits for the stored
// session and requireToken() hands out its token, while fail(), refuse() and usage() write one
// line to standard error and then call finish(). finish() only queues the exit, so code after it
// still runs and a command has to return by itself.
CliContext::CliContext(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_service(std::make_unique<APIService>(std::move(config)))
    , m_out(stdout)
    , m_err(stderr) {
    auto store = makeDefaultTokenStore();
    // Taken before the move below empties `store`. m_store doesn't own the object; it is kept for
    // the cast to the fallback type here and in noticeTokenStorage().
    m_store = store.get();
    // The keychain notice is said where it matters (noticeTokenStorage), not on every command.
    if (auto *fallback = qobject_cast<FallbackTokenStore *>(m_store))
        fallback->setLogsFallback(false);
    m_auth = std::make_unique<AuthManager>(std::move(store));
}

CliContext::~CliContext() = default;

bool CliContext::loadSession() {
    if (m_auth->waitForReady(kStoreTimeout))
        return true;
    m_err << "quorvel-cli: the session store did not answer\n";
    finish(Failure);
    return false;
}

std::optional<QString> CliContext::requireToken() {
    if (m_auth->hasToken() && !m_auth->token().isEmpty())
        return m_auth->token();
    m_err << "quorvel-cli: not signed in; run \"quorvel-cli login\" first\n";
    finish(Refused);
    return std::nullopt;
}

void CliContext::finish(int status) {
    // The first status wins: a refusal followed by a late Success still exits with 1.
    if (m_finished)
        return;
    m_finished = true;
    m_out.flush();
    m_err.flush();
    // Queued because a command may finish before the event loop runs, when a direct
    // QCoreApplication::exit() would have no effect.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}

void CliContext::failWith(const ServiceError &error) {
    fail(error.description);
}

void CliContext::fail(const QString &message) {
    m_err << "quorvel-cli: " << terminalSafe(message) << '\n';
    finish(Failure);
}

void CliContext::refuse(const std::optional<QString> &errMsg, const QString &fallback) {
    // An errMsg that is present but empty counts as absent, so the line always has the caller's
    // text to show.
    const QString text = errMsg && !errMsg->isEmpty() ? *errMsg : fallback;
    m_err << "quorvel-cli: " << terminalSafe(text) << '\n';
    finish(Refused);
}

void CliContext::usage(const QString &message) {
    m_err << "quorvel-cli: " << terminalSafe(message) << '\n';
    finish(UsageError);
}

void CliContext::setQuiet(bool quiet) {
    m_quiet = quiet;
    setProgressAllowed(!quiet);
}

void CliContext::notice(const QString &text) {
    if (m_quiet)
        return;
    m_err << "quorvel-cli: " << terminalSafe(text) << '\n';
    m_err.flush();
}

void CliContext::noticeTokenStorage() {
    const auto *fallback = qobject_cast<const FallbackTokenStore *>(m_store);
    if (m_storageNoticed || !fallback || !fallback->usingFile())
        return;
    m_storageNoticed = true;
    notice(fallback->fallbackNotice());
}

} // namespace quorvel::cli
