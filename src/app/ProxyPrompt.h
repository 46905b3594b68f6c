// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

class QQmlEngine;
class QQuickWindow;

namespace quorvel {
class ProxyCredentials;
}

namespace quorvel::app {

// Asks the user for the proxy's user name and password the first time a proxy wants them,
// in a small window of its own, and hands the answer to the service for the rest of the run.
class ProxyPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application entry")
    Q_PROPERTY(QString proxyHost READ proxyHost NOTIFY proxyHostChanged)

public:
    ProxyPrompt(ProxyCredentials *credentials, QQmlEngine *engine, QObject *parent = nullptr);
    ~ProxyPrompt() override;

    QString proxyHost() const { return m_proxyHost; }
    QQuickWindow *window() const { return m_window; }

    // Shows the window; the service calls it through ProxyCredentials::credentialsNeeded.
    void ask(const QString &proxyHost);
    Q_INVOKABLE void submit(const QString &user, const QString &password);
    Q_INVOKABLE void dismiss();

signals:
    void proxyHostChanged();

private:
    QPointer<ProxyCredentials> m_credentials;
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QString m_proxyHost;
};

} // namespace quorvel::app
