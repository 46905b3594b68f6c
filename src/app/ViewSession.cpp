// SPDX-License-Identifier: Apache-2.0
#include "ViewSession.h"

namespace quorvel::app {

// Holds back build() until QML has completed the object and a non-null context is set, in
// whichever order these come.
ViewSession::ViewSession(QObject *parent)
    : QObject(parent) {}

void ViewSession::setApp(AppContext *app) {
    if (m_app == app)
        return;
    m_app = app;
    emit appChanged();
    buildOnce();
}

void ViewSession::componentComplete() {
    m_complete = true;
    buildOnce();
}

void ViewSession::buildOnce() {
    if (!m_complete || !m_app || m_built)
        return;
    // Set before build(), so a call that leads back here cannot build a second time.
    m_built = true;
    build(m_app);
    emit readyChanged();
}

} // namespace quorvel::app
