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
    : QObject(parent) {}

LoginSession::~LoginSession() = default;

void LoginSession::setApp(AppContext *app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
    build();
}

void LoginSession::componentComplete() {
    m_complete = true;
    build();
}

void LoginSession::build() {
    if (!m_complete || !m_app || m_controller)
        return;
    APIService *service = m_app->service() ? m_app->service() : APIService::shared();
    m_controller.reset(new LoginController(service, m_app->authManager()));
    // Signing in again after the service gave the session up starts from the same user name.
    m_controller->setUsername(m_app->takeKeptUsername());
    QPointer<AppContext> app = m_app;
    LoginController *controller = m_controller.get();
    connect(controller, &LoginController::usernameChanged, this, [app, controller] {
        if (app)
            app->setLastUsername(controller->username());
    });
    emit readyChanged();
}

} // namespace quorvel::app
