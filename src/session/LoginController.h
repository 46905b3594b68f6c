// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "model/ApiResponse.h"
#include "model/Expected.h"
#include "model/Payloads.h"
#include "service/FormEncoding.h"
#include "service/ServiceError.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

class APIService;
class AuthManager;

// What a reply to "checkValid.php" means, by the rules every front end signs in with.
struct LoginOutcome {
    enum class Kind {
        SignedIn, // `text` is the issued token
        Refused,  // the service said no; `text` is its message or "Login failed"
        Failed,   // the call failed or the reply held no token; `text` says why
    };
    Kind kind;
    QString text;
};

// The sign-in flow of the login screen: it sends the typed name and password, and hands an
// issued token to the session store or explains why there is none.
class LoginController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    // Both fields hold text; the button is drawn dimmed otherwise.
    Q_PROPERTY(bool fieldsFilled READ fieldsFilled NOTIFY fieldsFilledChanged)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY canSignInChanged)

public:
    LoginController(APIService *service, AuthManager *auth, QObject *parent = nullptr);

    QString username() const { return m_username; }
    void setUsername(const QString &username);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    bool fieldsFilled() const { return !m_username.isEmpty() && !m_password.isEmpty(); }
    bool canSignIn() const { return fieldsFilled() && !m_isLoading; }

    Q_INVOKABLE void handleLogin();

    // What the service receives for a typed value: base64 of its UTF-8 bytes.
    static QString encodeCredential(const QString &value);
    // The parameters of the sign-in call for a typed name and password.
    static Params loginParams(const QString &username, const QString &password);
    static LoginOutcome readLoginReply(const Expected<ApiResponse<LoginData>, ServiceError> &reply);

signals:
    void usernameChanged();
    void passwordChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void fieldsFilledChanged();
    void canSignInChanged();

private:
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);
    void fieldsEdited(bool wasFilled, bool couldSignIn);

    QPointer<APIService> m_service;
    QPointer<AuthManager> m_auth;
    QString m_username;
    QString m_password;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
};

} // namespace quorvel
