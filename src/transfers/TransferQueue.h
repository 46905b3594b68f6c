// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/CallHandle.h"
#include "transfers/TransferBatch.h"
#include "transfers/TransferList.h"
#include "transfers/TransferRate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace quorvel {

// The list and the queue behind a transfer manager. The tasks are the rows a user sees, oldest
// first; a job is the transfer behind a task, kept until it has ended whether or not its task
// is still listed. At most maxConcurrent() jobs run at once; the rest wait and start in the
// order they were queued. A task in `RunningPhase` is one whose transfer runs.
template <typename TaskType, typename RequestType, auto RunningPhase>
class TransferQueue : public TransferList {
public:
    using Task = TaskType;
    using Request = RequestType;
    using Phase = decltype(RunningPhase);

    static constexpr int kDefaultMaxConcurrent = 4;

    using TransferList::TransferList;

    const QList<Task> &tasks() const { return m_tasks; }
    int count() const override { return int(m_tasks.size()); }
    int activeCount() const override { return int(m_jobs.size()); }
    int runningCount() const { return m_running; }
    int maxConcurrent() const { return m_maxConcurrent; }
    void setMaxConcurrent(int max) {
        m_maxConcurrent = std::max(1, max);
        pump();
    }
    // The row of the task with this id, or -1.
    int indexOf(const QUuid &id) const {
        const auto it = std::find_if(m_tasks.cbegin(), m_tasks.cend(),
                                     [&id](const Task &task) { return task.id == id; });
        return it == m_tasks.cend() ? -1 : int(it - m_tasks.cbegin());
    }

    void removeTask(const QUuid &id) override {
        const int row = indexOf(id);
        if (row < 0)
            return;
        removeAt(row);
        Q_EMIT tasksChanged();
    }

    void clearTasks() override {
        bool removed = false;
        // From the back, so each signalled row is the row as it was just before its removal.
        for (int row = count() - 1; row >= 0; --row) {
            if (m_tasks.at(row).status.is(RunningPhase))
                continue;
            removeAt(row);
            removed = true;
        }
        if (removed)
            Q_EMIT tasksChanged();
    }

    void cancelTask(const QUuid &id) override {
        if (!hasJob(id))
            return;
        update(id, [](Task &task) {
            if (!isFinal(task.status.phase))
                task.status = {Phase::cancelled, {}};
        });
        Job *stopping = job(id);
        if (!stopping)
            return;
        if (!stopping->started) {
            m_waiting.removeOne(id);
            endJob(id, false);
            return;
        }
        // A running job ends when its call reports the abort, which frees its slot.
        stopping->cancelled = true;
        stopping->call.cancel();
    }

    void cancelAll() override {
        // The waiting ones first, so that none starts in a slot a running one frees.
        const QList<QUuid> ids = m_jobs.keys();
        for (const QUuid &id : ids) {
            if (!m_jobs.value(id).started)
                cancelTask(id);
        }
        for (const QUuid &id : ids)
            cancelTask(id);
    }

protected:
    struct Job {
        Request request;
        std::shared_ptr<TransferBatch> batch;
        CallHandle call;
        QElapsedTimer clock;
        TransferRate rate;
        bool started = false;
        bool cancelled = false;
    };

    // The job's turn has come: it is marked started and its clock runs. It reports its end
    // through endJob(), at once or later.
    virtual void begin(const QUuid &id) = 0;
    // The job has just left the queue, before its batch hears of it.
    virtual void jobEnded(const Job & /*job*/) {}

    // The job is known from now on and counts as active; `batch` hears when it has ended. It
    // waits for its turn only once queued.
    void addJob(const QUuid &id, const Request &request,
                const std::shared_ptr<TransferBatch> &batch) {
        if (batch)
            batch->added();
        Job job;
        job.request = request;
        job.batch = batch;
        m_jobs.insert(id, std::move(job));
        Q_EMIT activeCountChanged();
    }
    bool hasJob(const QUuid &id) const { return m_jobs.contains(id); }
    Job *job(const QUuid &id) {
        const auto it = m_jobs.find(id);
        return it == m_jobs.end() ? nullptr : &*it;
    }
    const QHash<QUuid, Job> &jobs() const { return m_jobs; }

    void queue(const QUuid &id) {
        m_waiting.append(id);
        pump();
    }

    // The job has ended one way or another; its slot goes to the next waiting one. A cancelled
    // job counts as failed, whatever reply raced the cancel.
    void endJob(const QUuid &id, bool succeeded) {
        const auto it = m_jobs.find(id);
        if (it == m_jobs.end())
            return;
        const Job ended = std::move(*it);
        m_jobs.erase(it);
        if (ended.started)
            --m_running;
        Q_EMIT activeCountChanged();
        jobEnded(ended);
        if (ended.batch)
            ended.batch->ended(succeeded && !ended.cancelled);
        pump();
    }

    // Feeds the job's rate; its smoothed bytes a second, 0 when there is no such job.
    double sampleRate(const QUuid &id, qint64 bytes) {
        Job *running = job(id);
        if (!running)
            return 0;
        running->rate.sample(bytes, running->clock.elapsed());
        return running->rate.bytesPerSecond();
    }

    void appendTask(const Task &task) {
        m_tasks.append(task);
        Q_EMIT taskAdded(count() - 1);
        Q_EMIT tasksChanged();
    }

    // Changes the task in place, and says so only when something changed. The task may have
    // been removed meanwhile; its transfer goes on unseen.
    void update(const QUuid &id, const std::function<void(Task &)> &change) {
        const int row = indexOf(id);
        if (row < 0)
            return;
        Task changed = m_tasks.at(row);
        change(changed);
        if (changed == m_tasks.at(row))
            return;
        m_tasks[row] = std::move(changed);
        Q_EMIT taskChanged(row);
        Q_EMIT tasksChanged();
    }

private:
    void pump() {
        while (m_running < m_maxConcurrent && !m_waiting.isEmpty()) {
            const QUuid id = m_waiting.takeFirst();
            Job *next = job(id);
            if (!next)
                continue;
            next->started = true;
            next->clock.start();
            ++m_running;
            begin(id);
        }
    }

    void removeAt(int row) {
        const QUuid id = m_tasks.at(row).id;
        m_tasks.removeAt(row);
        Q_EMIT taskRemoved(row);
        // A task that never started leaves nothing to hide: it is dropped from the queue.
        const Job *waiting = job(id);
        if (waiting && !waiting->started) {
            m_waiting.removeOne(id);
            endJob(id, false);
        }
    }

    QList<Task> m_tasks;
    QHash<QUuid, Job> m_jobs;
    QList<QUuid> m_waiting; // in queue order
    int m_running = 0;
    int m_maxConcurrent = kDefaultMaxConcurrent;
};

} // namespace quorvel
