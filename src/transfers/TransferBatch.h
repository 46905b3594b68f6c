// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>

namespace quorvel {

// The transfers of one user action (a drop, a picked set of files, a folder), so that the
// folder shown reloads once when all of them have ended rather than after every file.
//
// While the batch is still being filled (folders being created or listed) it is held open;
// `whenDone` runs once, after the last hold is released and the last transfer has ended, and
// only if at least one transfer succeeded.
class TransferBatch {
public:
    explicit TransferBatch(std::function<void()> whenDone = {})
        : m_whenDone(std::move(whenDone)) {}

    static std::shared_ptr<TransferBatch> make(std::function<void()> whenDone = {}) {
        return std::make_shared<TransferBatch>(std::move(whenDone));
    }

    void hold() { ++m_holds; }
    void release() {
        --m_holds;
        check();
    }
    void added() { ++m_outstanding; }
    void ended(bool succeeded) {
        --m_outstanding;
        m_anySucceeded |= succeeded;
        check();
    }
    bool isDone() const { return m_done; }

private:
    void check() {
        if (m_done || m_holds > 0 || m_outstanding > 0)
            return;
        m_done = true;
        if (m_anySucceeded && m_whenDone)
            m_whenDone();
    }

    std::function<void()> m_whenDone;
    int m_holds = 0;
    int m_outstanding = 0;
    bool m_anySucceeded = false;
    bool m_done = false;
};

} // namespace quorvel
