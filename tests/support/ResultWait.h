// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QEventLoop>
#include <QTimer>

namespace quorvel::testing {

// Runs the event loop until a call's result has come, with no sleep between turns: the test
// server answers from this thread, so its timing is the loop's. The call's completion says so
// with arrived().
class ResultWait {
public:
    template <typename Arrived> bool wait(Arrived hasArrived, int timeoutMs) {
        if (!hasArrived()) {
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return hasArrived();
    }
    void arrived() const {
        if (m_loop)
            m_loop->quit();
    }

private:
    QEventLoop *m_loop = nullptr;
};

} // namespace quorvel::testing
