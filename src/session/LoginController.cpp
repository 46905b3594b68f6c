// SPDX-License-Identifier: Apache-2.0
#include "session/LoginController.h"

#include "service/APIService.h"
#include "session/AuthManager.h"

namespace quorvel {

// Turns a typed name and password into one sign-in request and its reply into either a session or
// a message. handleLogin sends the request, readLoginReply sorts the reply into an outcome, and an
// issued token goes to AuthManager::login. fieldsFilled and canSignIn are computed from the fields
// and the loading flag, so setters take their values before a change and compare them afterwards
// to decide which signals to emit.
LoginController::LoginController(APIService *service, AuthManager *auth, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_auth(auth) {}

// For example, "abc" becomes "YWJj" and "é", two bytes in UTF-8, becomes "w6k=". Base64 output is
// plain ASCII, so fromLatin1 loses nothing.
QString LoginController::encodeCredential(const QString &value) {
    return QString::fromLatin1(value.toUtf8().toBase64());
}

Params LoginController::loginParams(const QString &username, const QString &password) {
    return {{QStringLiteral("username"), encodeCredential(username)},
            {QStringLiteral("password"), encodeCredential(password)}};
}

// Checks go from the outside in: the call itself, the service's verdict, then the token. Each step
// may read the reply only because the one before it has passed.
LoginOutcome
LoginController::readLoginReply(const Expected<ApiResponse<LoginData>, ServiceError> &reply) {
    using Kind = LoginOutcome::Kind;
    if (!reply)
        return {Kind::Failed, reply.error().shownDescription()};
    if (!reply->isSuccess())
        return {Kind::Refused, reply->errMsg.value_or(tr("Login failed"))};
    QString token;
    // A token at the top level of the reply wins over one inside data.
    if (reply->token)
        token = *reply->token;
    else if (reply->data && reply->data->token)
        token = *reply->data->token;
    // Covers both a reply without a token and one whose token is empty.
    if (token.isEmpty())
        return {Kind::Failed, tr("No token found")};
    return {Kind::SignedIn, token};
}

// With the name filled, typing the first password character emits both signals and the second
// emits neither. While a request is running canSignIn stays false, so only fieldsFilled can
// change.
void LoginController::fieldsEdited(bool wasFilled, bool couldSignIn) {
    if (wasFilled != fieldsFilled())
        emit fieldsFilledChanged();
    if (couldSignIn != canSignIn())
        emit canSignInChanged();
}

void LoginController::setUsername(const QString &username) {
    if (username == m_username)
        return;
    const bool wasFilled = fieldsFilled();
    // Must be read before the member changes; afterwards the old value can no longer be computed.
    const bool couldSignIn = canSignIn();
    m_username = username;
    emit usernameChanged();
    fieldsEdited(wasFilled, couldSignIn);
}

void LoginController::setPassword(const QString &password) {
    if (password == m_password)
        return;
    const bool wasFilled = fieldsFilled();
    const bool couldSignIn = canSignIn();
    m_password = password;
    emit passwordChanged();
    fieldsEdited(wasFilled, couldSignIn);
}

void LoginController::setLoading(bool loading) {
    if (loading == m_isLoading)
        return;
    const bool couldSignIn = canSignIn();
    m_isLoading = loading;
    emit isLoadingChanged();
    if (couldSignIn != canSignIn())
        emit canSignInChanged();
}

// No message and an empty message are different values here, so going from one to the other still
// notifies hasErrorMessage.
void LoginController::setErrorMessage(std::optional<QString> message) {
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void LoginController::handleLogin() {
    // The shortcut reaches here too; it acts only while the button would.
    if (!canSignIn() || !m_service)
        return;
    // Makes canSignIn false before the request goes out, so a second trigger returns at the check
    // above until the reply arrives.
    setLoading(true);
    setErrorMessage(std::nullopt);
    m_service->request<LoginData>(QStringLiteral("checkValid.php"),
                                  loginParams(m_username, m_password), this,
                                  [this](ServiceReply<LoginData> reply) {
                                      // Comes before the outcome is examined, so the form is
                                      // usable again whether the sign-in worked or not.
                                      setLoading(false);
                                      const LoginOutcome outcome = readLoginReply(reply);
                                      if (outcome.kind != LoginOutcome::Kind::SignedIn) {
                                          // The name and password stay in place for another
                                          // attempt.
                                          setErrorMessage(outcome.text);
                                          return;
                                      }
                                      // Signed in, nothing in the process needs the password
                                      // again: let it go before the screen is replaced, so
                                      // that the field bound to it is emptied as well.
                                      setPassword(QString());
                                      if (m_auth)
                                          m_auth->login(outcome.text);
                                  });
}

} // namespace quorvel
