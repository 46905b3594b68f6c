// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ViewSession.h"

#include "session/LoginController.h"

#include <QtQml/qqml.h>

#include <memory>

namespace quorvel::app {

// The view state of one login screen: a sign-in flow against the application's service and
// session store, made when the screen is and gone with it.
class LoginSession : public quorvel::app::ViewSession {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::LoginController *controller READ controller NOTIFY readyChanged)

public:
    explicit LoginSession(QObject *parent = nullptr);
    ~LoginSession() override;

    LoginController *controller() const { return m_controller.get(); }

private:
    void build(AppContext *app) override;

    // The flow hands its token over from inside its own reply handler, and the screen (and so
    // this session) may go at that very moment; the flow is let go from the event loop instead.
    struct LaterDeleter {
        void operator()(QObject *object) const;
    };
    std::unique_ptr<LoginController, LaterDeleter> m_controller;
};

} // namespace quorvel::app
