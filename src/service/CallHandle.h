#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace quorvel {

// Lets a caller cancel a call in flight. Cancelling ends the call with the transport's
// cancellation error; once the reply has arrived it has no effect.
class CallHandle {
public:
    CallHandle() = default;
    explicit CallHandle(QNetworkReply *reply)
        : m_reply(reply) {}

    bool isRunning() const { return m_reply && m_reply->isRunning(); }
    void cancel() {
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
    }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace quorvel
