// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvel {

// Work on a listing is handed out in blocks of this many entries: a block of names takes
// milliseconds, so handing it to another thread pays, and a folder of 100,000 entries still
// splits into more blocks than a machine has cores.
inline constexpr qsizetype kParallelBlock = 4096;

// Calls task(0) ... task(count - 1), each once, on as many threads at a time as the machine
// has cores, the calling thread among them, and returns once all have returned. The calling
// thread takes tasks too, so the call finishes even when every other thread is busy.
void forEachInParallel(qsizetype count, const std::function<void(qsizetype)> &task);

// Calls work(begin, end) on the consecutive blocks of at most kParallelBlock positions that
// cover [0, count), in parallel.
void forBlocksInParallel(qsizetype count, const std::function<void(qsizetype, qsizetype)> &work);

// Runs `job` on one of the threads that work on listings and returns at once: for work nobody
// waits on, such as letting go of a listing that has been replaced.
void runInBackground(std::function<void()> job);

// The values value(i), in order, of the positions i in [0, count) for which keep(i) holds.
// Gathered block by block on every core: each block counts what it keeps, then writes it where
// the counts before it put it. For a million rows the gathering took longer than the scan.
template <typename Value, typename Keep>
QList<qsizetype> gatherInParallel(qsizetype count, Value value, Keep keep) {
    const qsizetype blocks = (count + kParallelBlock - 1) / kParallelBlock;
    std::vector<qsizetype> starts(size_t(blocks) + 1, 0);
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        qsizetype kept = 0;
        for (qsizetype i = begin; i < end; ++i)
            kept += keep(i) ? 1 : 0;
        starts[size_t(begin / kParallelBlock) + 1] = kept;
    });
    for (size_t block = 0; block < size_t(blocks); ++block)
        starts[block + 1] += starts[block];
    QList<qsizetype> gathered(starts[size_t(blocks)]);
    qsizetype *const data = gathered.data();
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        qsizetype *to = data + starts[size_t(begin / kParallelBlock)];
        for (qsizetype i = begin; i < end; ++i) {
            if (keep(i))
                *to++ = value(i);
        }
    });
    return gathered;
}

namespace parallel_detail {

// How many items of `a` are among the first `taken` items of merging a and b: the point where
// a piece of the merge begins or ends. `less` must be a strict total order.
template <typename It, typename Less>
qsizetype mergeCut(It a, qsizetype aSize, It b, qsizetype bSize, qsizetype taken, Less &less) {
    qsizetype low = std::max<qsizetype>(0, taken - bSize);
    qsizetype high = std::min(taken, aSize);
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (less(a[mid], b[taken - mid - 1]))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace parallel_detail

// Sorts `items` by `less`, which must be a strict total order so that any correct sort gives
// the same sequence. Blocks are sorted on their own and then merged pairwise, every merge cut
// into block-sized pieces, so that each round keeps all threads busy to the last.
template <typename T, typename Less> void sortInParallel(std::vector<T> &items, Less less) {
    const auto count = qsizetype(items.size());
    forBlocksInParallel(count, [&](qsizetype begin, qsizetype end) {
        std::sort(items.begin() + begin, items.begin() + end, less);
    });
    if (count <= kParallelBlock)
        return;
    std::vector<T> merged(items.size());
    for (qsizetype width = kParallelBlock; width < count; width *= 2) {
        // Runs [start, start + width) and [start + width, start + 2 * width) become one.
        const qsizetype piecesPerPair = 2 * width / kParallelBlock;
        const qsizetype pairs = (count + 2 * width - 1) / (2 * width);
        forEachInParallel(pairs * piecesPerPair, [&](qsizetype task) {
            const qsizetype start = task / piecesPerPair * 2 * width;
            const qsizetype middle = std::min(start + width, count);
            const qsizetype end = std::min(start + 2 * width, count);
            const qsizetype from = start + task % piecesPerPair * kParallelBlock;
            const qsizetype to = std::min(from + kParallelBlock, end);
            if (from >= to)
                return;
            const auto a = items.begin() + start;
            const auto b = items.begin() + middle;
            const qsizetype aSize = middle - start;
            const qsizetype bSize = end - middle;
            using parallel_detail::mergeCut;
            const qsizetype aFrom = mergeCut(a, aSize, b, bSize, from - start, less);
            const qsizetype aTo = mergeCut(a, aSize, b, bSize, to - start, less);
            std::merge(a + aFrom, a + aTo, b + (from - start - aFrom), b + (to - start - aTo),
                       merged.begin() + from, less);
        });
        items.swap(merged);
    }
}

} // namespace quorvel
