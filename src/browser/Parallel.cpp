// SPDX-License-Identifier: Apache-2.0
#include "browser/Parallel.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <latch>
#include <memory>

namespace quorvel {

namespace {

// Listings are worked on by a pool of their own, so that a reply being decoded on the global
// pool never holds up a new folder's first frame. Its threads stay once started: starting a
// dozen threads again costs as much as sorting a folder of a few thousand names.
QThreadPool *listingPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

// What the threads of one call share. Helpers hold it by a shared pointer: a helper the pool
// starts only after the call has returned must still find the counter, see that no task is
// left, and so never reach the task, which lived on the caller's stack.
struct Batch {
    Batch(qsizetype count, const std::function<void(qsizetype)> &task)
        : count(count)
        , task(&task)
        , finished(count) {}

    void takeTasks() {
        for (qsizetype i = next++; i < count; i = next++) {
            (*task)(i);
            finished.count_down();
        }
    }

    const qsizetype count;
    const std::function<void(qsizetype)> *const task;
    std::atomic<qsizetype> next = 0;
    std::latch finished;
};

} // namespace

void forEachInParallel(qsizetype count, const std::function<void(qsizetype)> &task) {
    const qsizetype threads = std::min<qsizetype>(count, QThread::idealThreadCount());
    if (threads <= 1) {
        for (qsizetype i = 0; i < count; ++i)
            task(i);
        return;
    }
    auto batch = std::make_shared<Batch>(count, task);
    for (qsizetype helper = 1; helper < threads; ++helper)
        listingPool()->start([batch] { batch->takeTasks(); });
    batch->takeTasks();
    batch->finished.wait();
}

void runInBackground(std::function<void()> job) {
    listingPool()->start(std::move(job));
}

void forBlocksInParallel(qsizetype count, const std::function<void(qsizetype, qsizetype)> &work) {
    const qsizetype blocks = (count + kParallelBlock - 1) / kParallelBlock;
    forEachInParallel(blocks, [&](qsizetype block) {
        const qsizetype begin = block * kParallelBlock;
        work(begin, std::min(begin + kParallelBlock, count));
    });
}

} // namespace quorvel
