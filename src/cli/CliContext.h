// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/ApiResponse.h"
#include "service/APIService.h"
#include "service/ServiceConfig.h"
#include "session/AuthManager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <optional>

namespace quorvel::cli {

// The exit statuses scripts can tell apart.
enum ExitStatus : int {
    Success = 0,
    Refused = 1,    // the service said no (its errMsg is on standard error), or no session
    UsageError = 2, // the command line is wrong; nothing was sent
    Failure = 3,    // the transport failed, a reply did not decode or a local file failed
};

// What every command works with: the settings, the one service client, the session, and the
// way back to main() with the exit status. Commands finish exactly once by calling finish().
class CliContext : public QObject {
    Q_OBJECT

public:
    CliContext(ServiceConfig config, QObject *parent = nullptr);
    ~CliContext() override;

    const ServiceConfig &config() const { return m_service->config(); }
    APIService *service() { return m_service.get(); }
    AuthManager *auth() { return m_auth.get(); }
    // The store behind the session; operations complete in the order issued, so a read issued
    // after the session's own write completes once that write has.
    TokenStore *store() { return m_store; }

    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }

    // Reads the stored session; false (after finishing with Failure) when the store is silent.
    bool loadSession();
    // The session token, or finishes with Refused and a hint to sign in.
    std::optional<QString> requireToken();

    // Ends the run with `status` once control is back in the event loop.
    void finish(int status);
    bool isFinished() const { return m_finished; }

    // Finishes with Failure and the error's description.
    void failWith(const ServiceError &error);
    // Finishes with Refused and the service's errMsg.
    void refuse(const std::optional<QString> &errMsg, const QString &fallback);
    // Finishes with UsageError.
    void usage(const QString &message);

    // Finishes with Failure and `message`, escaped for the terminal.
    void fail(const QString &message);

    // --quiet: no progress and no notices. --json: data as JSON on standard output.
    bool isQuiet() const { return m_quiet; }
    void setQuiet(bool quiet);
    bool isJson() const { return m_json; }
    void setJson(bool json) { m_json = json; }
    // A line for the user on standard error that is not an error; --quiet drops it.
    void notice(const QString &text);
    // Says, once, that the session went to a file because the keychain failed: where the
    // session is stored (login) and where the user asks about it (whoami), nowhere else.
    void noticeTokenStorage();

    // True when the reply holds a successful envelope; otherwise finishes with the right status.
    template <typename T> bool accept(const ServiceReply<T> &reply, const QString &fallback) {
        if (!reply) {
            failWith(reply.error());
            return false;
        }
        if (!reply->isSuccess()) {
            refuse(reply->errMsg, fallback);
            return false;
        }
        return true;
    }

    // The payload of a successful reply, or nothing after finishing with Failure: a success
    // whose payload is absent or could not be read is not an empty answer. `what` names it in
    // the message, e.g. "folder listing".
    template <typename T>
    const T *acceptPayload(const ServiceReply<T> &reply, const QString &fallback,
                           const QString &what) {
        if (!accept(reply, fallback))
            return nullptr;
        if (!reply->data) {
            fail(QStringLiteral("the service reported success but sent no readable %1").arg(what));
            return nullptr;
        }
        return &*reply->data;
    }

private:
    std::unique_ptr<APIService> m_service;
    TokenStore *m_store = nullptr;
    std::unique_ptr<AuthManager> m_auth;
    QTextStream m_out;
    QTextStream m_err;
    bool m_finished = false;
    bool m_quiet = false;
    bool m_json = false;
    bool m_storageNoticed = false;
};

} // namespace quorvel::cli
