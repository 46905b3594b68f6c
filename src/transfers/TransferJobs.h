// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

namespace quorvel {

// The cancelling both transfer managers do on their queue of jobs. A job has `started`,
// `cancelled` and the `call` that runs it.

// Stops the job `id`, if there is one: a job still waiting leaves the queue and ends at once
// through `endNow`; a running one is marked cancelled and its call aborted, and ends when the
// call reports its end, which frees its slot.
template <typename Job, typename EndNow>
void stopJob(QHash<QUuid, Job> &jobs, QList<QUuid> &waiting, const QUuid &id, EndNow endNow) {
    const auto it = jobs.find(id);
    if (it == jobs.end())
        return;
    if (!it->started) {
        waiting.removeOne(id);
        endNow();
        return;
    }
    it->cancelled = true;
    it->call.cancel();
}

// Cancels every job, the waiting ones first, so that none starts in a slot a running one frees.
template <typename Job, typename Cancel>
void cancelWaitingFirst(const QHash<QUuid, Job> &jobs, Cancel cancel) {
    const QList<QUuid> ids = jobs.keys();
    for (const QUuid &id : ids) {
        if (!jobs.value(id).started)
            cancel(id);
    }
    for (const QUuid &id : ids)
        cancel(id);
}

} // namespace quorvel
