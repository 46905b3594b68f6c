// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/APIService.h"
#include "transfers/TransferBatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel {

// What a folder transfer is made of, either way: a walk over drive folders, a few service calls
// at a time, that holds its batch open until the walk is over and then deletes itself. The
// transfers it queues on the way end in the batch on their own time.
class FolderJob : public QObject {
public:
    static constexpr int kConcurrentCalls = 4;

protected:
    // Owned by `owner`, the manager the job queues its transfers with.
    FolderJob(QObject *owner, APIService *service, QString token,
              std::shared_ptr<TransferBatch> batch);
    ~FolderJob() override;

    // Asks the next calls of the walk, as long as a slot is free.
    virtual void pump() = 0;
    // Whether anything is left to ask for.
    virtual bool hasWaiting() const = 0;

    bool hasFreeSlot() const { return m_inFlight < kConcurrentCalls; }
    // Posts `endpoint` for the drive folder `dir` with the job's token; `handle` gets the reply,
    // then the walk goes on, or ends when nothing is left.
    template <typename T>
    void ask(const QString &endpoint, const QString &dir,
             std::function<void(ServiceReply<T>)> handle);
    // Ends the walk when no call is out and nothing is left to ask for.
    void finishIfDone();

    APIService *service() const { return m_service; }
    const QString &token() const { return m_token; }
    const std::shared_ptr<TransferBatch> &batch() const { return m_batch; }

private:
    QPointer<APIService> m_service;
    QString m_token;
    std::shared_ptr<TransferBatch> m_batch;
    int m_inFlight = 0;
};

template <typename T>
void FolderJob::ask(const QString &endpoint, const QString &dir,
                    std::function<void(ServiceReply<T>)> handle) {
    using namespace Qt::StringLiterals;
    ++m_inFlight;
    m_service->request<T>(endpoint, {{u"token"_s, m_token}, {u"dir"_s, dir}}, this,
                          [this, handle = std::move(handle)](ServiceReply<T> reply) {
                              --m_inFlight;
                              handle(std::move(reply));
                              pump();
                              finishIfDone();
                          });
}

} // namespace quorvel
