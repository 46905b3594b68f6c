#include "cli/CliContext.h"

#include "session/FallbackTokenStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quorvel::cli {

namespace {

// The keychain may ask its daemon to start; a file store answers at once.
constexpr std::chrono::milliseconds kStoreTimeout{10000};

} // namespace

CliContext::CliContext(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_service(std::make_unique<APIService>(std::move(config)))
    , m_out(stdout)
    , m_err(stderr) {
    auto store = makeDefaultTokenStore();
    m_store = store.get();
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
    if (m_finished)
        return;
    m_finished = true;
    m_out.flush();
    m_err.flush();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}

void CliContext::failWith(const ServiceError &error) {
    m_err << "quorvel-cli: " << error.description << '\n';
    finish(Failure);
}

void CliContext::refuse(const std::optional<QString> &errMsg, const QString &fallback) {
    const QString text = errMsg && !errMsg->isEmpty() ? *errMsg : fallback;
    m_err << "quorvel-cli: " << text << '\n';
    finish(Refused);
}

void CliContext::usage(const QString &message) {
    m_err << "quorvel-cli: " << message << '\n';
    finish(UsageError);
}

} // namespace quorvel::cli
