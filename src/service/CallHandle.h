// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace quorvel {

// A call the service runs itself rather than through a network reply. It lives on the caller's
// thread for as long as the call may still report.
class OwnCall : public QObject {
public:
    using QObject::QObject;
    virtual bool isRunning() const = 0;
    virtual void cancel() = 0;
};

// Lets a caller cancel a call in flight. Cancelling ends the call with the transport's
// cancellation error; once the reply has arrived it has no effect.
class CallHandle {
public:
    CallHandle() = default;
    explicit CallHandle(QNetworkReply *reply)
        : m_reply(reply) {}
    explicit CallHandle(OwnCall *call)
        : m_call(call) {}

    bool isRunning() const {
        return (m_reply && m_reply->isRunning()) || (m_call && m_call->isRunning());
    }
    void cancel() {
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
        if (m_call && m_call->isRunning())
            m_call->cancel();
    }

private:
    QPointer<QNetworkReply> m_reply;
    QPointer<OwnCall> m_call;
};

} // namespace quorvel
