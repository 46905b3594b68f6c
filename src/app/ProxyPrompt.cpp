// SPDX-License-Identifier: Apache-2.0
#include "ProxyPrompt.h"

#include "service/NetworkProxy.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

// Opens one sign-in window when the credentials object asks for it and passes the typed answer
// back to that object. The signal leads to ask(), which builds the window from QML with this
// prompt as a property; the window's answer comes back through submit() or dismiss(). Both end
// with the window being deleted, after which a new request can open another.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace quorvel::app {

ProxyPrompt::ProxyPrompt(ProxyCredentials *credentials, QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_credentials(credentials)
    , m_engine(engine) {
    if (credentials)
        connect(credentials, &ProxyCredentials::credentialsNeeded, this, &ProxyPrompt::ask);
}

ProxyPrompt::~ProxyPrompt() {
    delete m_window.data();
}

void ProxyPrompt::ask(const QString &proxyHost) {
    if (m_proxyHost != proxyHost) {
        m_proxyHost = proxyHost;
        emit proxyHostChanged();
    }
    // With a window already open, a further request only updates the host it shows.
    if (m_window || !m_engine)
        return;
    QQmlComponent component(m_engine, QUrl(u"qrc:/Quorvel/App/ProxyLoginDialog.qml"_s));
    QObject *object =
        component.createWithInitialProperties({{u"prompt"_s, QVariant::fromValue(this)}});
    m_window = qobject_cast<QQuickWindow *>(object);
    if (!m_window) {
        qCWarning(lcApp).noquote() << "Cannot show the proxy sign-in:" << component.errorString();
        delete object;
        return;
    }
    // C++ deletes this window, so the QML garbage collector must leave it alone.
    QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
    m_window->show();
    m_window->requestActivate();
}

void ProxyPrompt::submit(const QString &user, const QString &password) {
    // An empty user name stores nothing but still closes the window.
    if (m_credentials && !user.isEmpty())
        m_credentials->setCredentials(user, password);
    dismiss();
}

void ProxyPrompt::dismiss() {
    // Deferred, because the call can come from a handler of this very window.
    if (m_window)
        m_window->deleteLater();
}

} // namespace quorvel::app
