// SPDX-License-Identifier: Apache-2.0
#include "browser/Parallel.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace quorvel;

namespace {

// Values with many repeats, told apart by their position as the index's entries are.
std::vector<std::pair<int, int>> shuffled(int count, int distinct) {
    QRandomGenerator random(count);
    std::vector<std::pair<int, int>> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.emplace_back(int(random.bounded(distinct)), i);
    return items;
}

} // namespace

class ParallelTest : public QObject {
    Q_OBJECT

private slots:
    void everyTaskRunsOnce_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addRow("none") << qsizetype(0);
        QTest::addRow("one") << qsizetype(1);
        QTest::addRow("fewer than threads") << qsizetype(3);
        QTest::addRow("many more than threads") << qsizetype(5000);
    }

    void everyTaskRunsOnce() {
        QFETCH(qsizetype, count);
        std::vector<std::atomic<int>> runs(count);
        forEachInParallel(count, [&](qsizetype task) { ++runs[task]; });
        for (qsizetype task = 0; task < count; ++task)
            QCOMPARE(runs[task].load(), 1);
    }

    // A task that fans out again must not wait for threads that are all busy with the outer
    // call: the inner caller takes its own tasks.
    void nestedCallsFinish() {
        std::atomic<int> inner = 0;
        forEachInParallel(4 * QThread::idealThreadCount(),
                          [&](qsizetype) { forEachInParallel(8, [&](qsizetype) { ++inner; }); });
        QCOMPARE(inner.load(), 32 * QThread::idealThreadCount());
    }

    void blocksCoverTheRangeOnce_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addRow("empty") << qsizetype(0);
        QTest::addRow("part of a block") << kParallelBlock / 3;
        QTest::addRow("exactly one block") << kParallelBlock;
        QTest::addRow("one past a block") << kParallelBlock + 1;
        QTest::addRow("several and a bit") << 5 * kParallelBlock + 17;
    }

    void blocksCoverTheRangeOnce() {
        QFETCH(qsizetype, count);
        std::vector<std::atomic<int>> covered(count);
        std::atomic<int> misshapen = 0;
        forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
            if (begin >= end || end - begin > kParallelBlock)
                ++misshapen;
            for (qsizetype i = begin; i < end; ++i)
                ++covered[i];
        });
        QCOMPARE(misshapen.load(), 0);
        for (qsizetype i = 0; i < count; ++i)
            QCOMPARE(covered[i].load(), 1);
    }

    // Sizes around the block edges and run counts that leave an odd run out of a round, where a
    // wrong cut in a merge would drop, repeat or misplace items.
    void sortMatchesSequentialSort_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("distinct");
        const int block = int(kParallelBlock);
        QTest::addRow("empty") << 0 << 1;
        QTest::addRow("one") << 1 << 1;
        QTest::addRow("a block less one") << block - 1 << 100;
        QTest::addRow("one block") << block << 100;
        QTest::addRow("one past a block") << block + 1 << 100;
        QTest::addRow("three runs") << 3 * block - 5 << 1000;
        QTest::addRow("five runs, all values equal") << 5 * block << 1;
        QTest::addRow("nine runs, few repeats") << 9 * block + 1 << 1000000;
    }

    void sortMatchesSequentialSort() {
        QFETCH(int, count);
        QFETCH(int, distinct);
        std::vector<std::pair<int, int>> items = shuffled(count, distinct);
        std::vector<std::pair<int, int>> expected = items;
        std::sort(expected.begin(), expected.end());
        sortInParallel(items, std::less<>());
        QVERIFY(items == expected);
    }

    void sortOfSortedAndReversedInput_data() {
        QTest::addColumn<bool>("reversed");
        QTest::addRow("already sorted") << false;
        QTest::addRow("reversed") << true;
    }

    // Every merge cut falls at one end of a run here, the edge cases of the search for it.
    void sortOfSortedAndReversedInput() {
        QFETCH(bool, reversed);
        const int count = int(6 * kParallelBlock + 3);
        std::vector<int> items(count);
        for (int i = 0; i < count; ++i)
            items[i] = reversed ? count - i : i;
        sortInParallel(items, std::less<>());
        QVERIFY(std::is_sorted(items.begin(), items.end()));
        QCOMPARE(items.front(), reversed ? 1 : 0);
        QCOMPARE(items.back(), reversed ? count : count - 1);
    }

    void backgroundJobRunsOffTheCallingThread() {
        QSemaphore done;
        auto ranOn = std::make_shared<QThread *>(nullptr);
        runInBackground([ranOn, &done] {
            *ranOn = QThread::currentThread();
            done.release();
        });
        QVERIFY(done.tryAcquire(1, 5000));
        QVERIFY(*ranOn != nullptr);
        QVERIFY(*ranOn != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(ParallelTest)
#include "tst_parallel.moc"
