// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AppContext.h"

#include "session/LoginController.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

#include <memory>

namespace quorvel::app {

// The view state of one login screen: a sign-in flow against the application's service and
// session store, made when the screen is and gone with it.
class LoginSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quorvel::app::AppContext *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(quorvel::LoginController *controller READ controller NOTIFY readyChanged)

public:
    explicit LoginSession(QObject *parent = nullptr);
    ~LoginSession() override;

    AppContext *app() const { return m_app; }
    void setApp(AppContext *app);
    LoginController *controller() const { return m_controller.get(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void appChanged();
    void readyChanged();

private:
    void build();

    QPointer<AppContext> m_app;
    bool m_complete = false;
    // The flow hands its token over from inside its own reply handler, and the screen (and so
    // this session) may go at that very moment; the flow is let go from the event loop instead.
    struct LaterDeleter {
        void operator()(QObject *object) const;
    };
    std::unique_ptr<LoginController, LaterDeleter> m_controller;
};

} // namespace quorvel::app
