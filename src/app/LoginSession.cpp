// SPDX-License-Identifier: Apache-2.0
#include "LoginSession.h"

#include "AppContext.h"

#include "service/APIService.h"
#include "session/LoginController.h"

namespace quorvel::app {

void LoginSession::LaterDeleter::operator()(QObject *object) const {
    object->deleteLater();
}

LoginSession::LoginSession(QObject *parent)
    : ViewSession(parent) {}

LoginSession::~LoginSession() = default;

void LoginSession::build(AppContext *app) {
    APIService *service = app->service() ? app->service() : APIService::shared();
    m_controller.reset(new LoginController(service, app->authManager()));
    // Signing in again after the service gave the session up starts from the same user name.
    m_controller->setUsername(app->takeKeptUsername());
    QPointer<AppContext> context = app;
    LoginController *controller = m_controller.get();
    connect(controller, &LoginController::usernameChanged, this, [context, controller] {
        if (context)
            context->setLastUsername(controller->username());
    });
}

} // namespace quorvel::app
