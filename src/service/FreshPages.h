// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <thread>

namespace quorvel {

// Large buffers that are filled once: the pages the kernel maps for them cost a fault and the
// zeroing of each page at its first write, a cost that a buffer of the heap's, reused, does not
// have.

// From this size on glibc maps every allocation afresh and unmaps it when it is freed, however
// often the same size comes round again: each use pays a page fault, and the zeroing of a
// page, for every 4 KB it touches.
constexpr size_t kFreshlyMappedFrom = size_t(32) << 20;

// Asks the kernel to back the whole 2 MB pages inside [data, data + size) with huge pages
// where it supports them, so that filling a buffer of that size takes one fault per 2 MB.
// Buffers below kFreshlyMappedFrom are left alone: they come from the heap and are mostly
// reused, already faulted in. Does nothing where the system cannot do it.
void adviseHugePages(void *data, size_t size);

// Faults in the pages of a buffer for writing on a thread of its own, front to back, while the
// caller fills it from the front: the zeroing then runs on a core to spare rather than on the
// threads filling the buffer. What the pages hold is never changed, so the caller may write
// anywhere in the buffer meanwhile. Does nothing where the system cannot fault in ahead.
class PagesFaultedAhead {
public:
    PagesFaultedAhead() = default;
    ~PagesFaultedAhead() { stop(); }
    PagesFaultedAhead(const PagesFaultedAhead &) = delete;
    PagesFaultedAhead &operator=(const PagesFaultedAhead &) = delete;

    // Starts on [data, data + size); the range must stay mapped until stop() has returned.
    void start(void *data, size_t size);
    // Stops at the next step (a few MB) and waits for the thread.
    void stop();

private:
    std::jthread m_thread;
};

} // namespace quorvel
