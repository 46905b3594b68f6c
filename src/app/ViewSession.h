// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "AppContext.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>

namespace quorvel::app {

// The state behind one view, made from the application's context once the view has been
// created and given that context, and gone with the view. It is built once: a session never
// changes owner, and a context set later changes nothing.
class ViewSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quorvel::app::AppContext *app READ app WRITE setApp NOTIFY appChanged)

public:
    AppContext *app() const { return m_app; }
    void setApp(AppContext *app);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void appChanged();
    // The session's objects are there.
    void readyChanged();

protected:
    explicit ViewSession(QObject *parent);

    virtual void build(AppContext *app) = 0;

private:
    void buildOnce();

    QPointer<AppContext> m_app;
    bool m_complete = false;
    bool m_built = false;
};

} // namespace quorvel::app
